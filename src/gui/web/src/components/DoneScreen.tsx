import type { Actions } from '../actions';
import { editorsFor } from '../editors';
import type { ScannedDocument } from '../contract';
import { describeKept, describeRemovalRefused, describeRemoved, describeScanned, formatDuration, plural } from '../format';
import { failedCount, type State } from '../state';
import { useScreenHeading } from './focus';
import { CheckIcon, ErrorIcon, WarningIcon } from './icons';
import { ResultList } from './ResultList';

function Count({ label, value, testId, tone }: { label: string; value: number; testId: string; tone?: string }) {
  return (
    <div class={`count${tone && value > 0 ? ` ${tone}` : ''}`}>
      <dt>{label}</dt>
      <dd class="num" data-testid={testId}>
        {value.toLocaleString('en')}
      </dd>
    </div>
  );
}

const NAMES_SHOWN = 3;

/** Pages the run left unread because OCR was off, and the way to read just those. */
function ScannedHint({ scanned, onRead }: { scanned: ScannedDocument[]; onRead: (() => void) | null }) {
  const more = scanned.length - NAMES_SHOWN;
  const names = scanned.slice(0, NAMES_SHOWN).map((document) => document.file).join(', ');
  const onePage = scanned.length === 1 && scanned[0]!.pages === 1;
  return (
    <div class="scanned-hint" data-testid="scanned-hint">
      <div class="scanned-text">
        <p data-testid="scanned-summary">{describeScanned(scanned)}.</p>
        <p class="muted small" data-testid="scanned-names">
          {more > 0 ? `${names} and ${more.toLocaleString('en')} more` : names}
        </p>
      </div>
      {onRead ? (
        <button type="button" class="secondary" data-testid="read-with-ocr" onClick={onRead}>
          {onePage ? 'Read it with OCR' : 'Read them with OCR'}
        </button>
      ) : (
        <p class="muted small">Turn on “Read text in scanned pages (OCR)” and run the folder again to read them.</p>
      )}
    </div>
  );
}

export function DoneScreen({ state, actions }: { state: State; actions: Actions }) {
  const heading = useScreenHeading<HTMLHeadingElement>();
  const { results, stoppedEarly, total } = state.finished!;
  const run = state.run;
  const failed = failedCount(results);
  const folderPath = run?.folder?.path ?? null;
  const withoutEntry = failed - results.failed.length;
  const elapsed = run && run.endedAt !== null ? formatDuration(run.endedAt - run.startedAt) : null;
  const editors = state.methods.includes('open_in_editor') ? editorsFor(state.platform) : [];
  const title = stoppedEarly ? 'Stopped early' : failed > 0 ? 'Extraction finished with problems' : 'Extraction complete';
  return (
    <section class="screen done" data-testid="screen-done" aria-labelledby="done-title">
      <h1 id="done-title" class="screen-title" tabIndex={-1} ref={heading} data-testid="done-title">
        {title}
      </h1>
      <p class="lead" data-testid="done-summary">
        {stoppedEarly
          ? `${results.processed.toLocaleString('en')} of ${plural(total, 'document')} were done before you skipped the rest; the report covers them.`
          : `${plural(results.processed, 'document')} processed${elapsed ? ` in ${elapsed}` : ''}.`}
        {results.kept > 0 && <span data-testid="done-kept"> {describeKept(results.kept, results.processed)}</span>}
        {results.removed > 0 && <span data-testid="done-removed"> {describeRemoved(results.removed)}</span>}
        {run?.outputPath && (
          <>
            {' '}
            Files and the report <code>EXTRACTION_REPORT.txt</code> are in{' '}
            <span class="path inline" data-testid="done-output-path">
              {run.outputPath}
            </span>
            .
          </>
        )}
      </p>

      {results.removal_refused && (
        <p class="note" role="note" data-testid="done-removal-refused">
          {describeRemovalRefused(results.removal_refused.found, results.removal_refused.listed)}
        </p>
      )}

      <dl class="counts" data-testid="counts">
        <Count label="Processed" value={results.processed} testId="count-processed" />
        <Count label="Succeeded" value={results.succeeded.length} testId="count-succeeded" tone="good" />
        <Count label="With warnings" value={results.warnings.length} testId="count-warnings" tone="caution" />
        <Count label="Failed" value={failed} testId="count-failed" tone="bad" />
        <Count label="Files written" value={results.extracted} testId="count-extracted" />
      </dl>

      {results.scanned.length > 0 && (
        <ScannedHint
          scanned={results.scanned}
          onRead={state.methods.includes('run_again_with_ocr') ? () => void actions.runAgainWithOcr() : null}
        />
      )}

      <div class="actions">
        {state.methods.includes('open_output_folder') && (
          <button type="button" id="open-output" class="primary" data-testid="open-output" onClick={actions.openOutput}>
            Open output folder
          </button>
        )}
        {editors.map((editor) => (
          <button
            key={editor.key}
            type="button"
            class="secondary"
            data-testid={`open-in-${editor.key}`}
            onClick={() => actions.openInEditor(editor.key)}
          >
            Open in {editor.label}
          </button>
        ))}
        <button type="button" id="new-extraction" class="secondary" data-testid="new-extraction" onClick={actions.newExtraction}>
          New extraction
        </button>
      </div>
      {state.editorError && (
        <p class="status-line problem" role="alert" data-testid="editor-error">
          {state.editorError}
        </p>
      )}
      {state.nextFolder && (
        <p class="status-line" data-testid="next-folder">
          New extraction continues with {state.nextFolder.name || state.nextFolder.path}.
        </p>
      )}

      <div class="lists">
        {results.succeeded.length > 0 && (
          <ResultList kind="succeeded" title="Succeeded" icon={<CheckIcon />} entries={results.succeeded} folderPath={folderPath} />
        )}
        {results.warnings.length > 0 && (
          <ResultList kind="warnings" title="With warnings" icon={<WarningIcon />} entries={results.warnings} folderPath={folderPath} />
        )}
        {failed > 0 && (
          <ResultList
            kind="failed"
            title="Failed"
            icon={<ErrorIcon />}
            entries={results.failed}
            folderPath={folderPath}
            footnote={
              withoutEntry > 0
                ? `${plural(withoutEntry, 'more document')} failed without details: no reader accepted ${withoutEntry === 1 ? 'it' : 'them'}, or the reader stopped unexpectedly. The application log names ${withoutEntry === 1 ? 'it' : 'them'}.`
                : null
            }
          />
        )}
        {results.processed === 0 && <p class="muted">No documents were processed.</p>}
      </div>
    </section>
  );
}
