import type { Actions } from '../actions';
import { percentOf, plural } from '../format';
import type { Run, State } from '../state';
import { useAnnouncement } from './announce';
import { Elapsed, TimeLeft } from './Elapsed';
import { useScreenHeading } from './focus';

/** A back end that does not say which call is whose: one document and one step. */
function CurrentDocument({ run }: { run: Run }) {
  return (
    <>
      <div>
        <dt>Document</dt>
        <dd class="ellipsis" data-testid="current-file" title={run.file ?? ''}>
          {run.file ?? 'Getting ready…'}
        </dd>
      </div>
      <div>
        <dt>Step</dt>
        <dd class="ellipsis" data-testid="sub-step" title={run.subStep ?? ''}>
          {run.subStep ?? '—'}
        </dd>
      </div>
    </>
  );
}

/** Documents extracted side by side: each with its own step, so no step shows under another's name. */
function DocumentsInFlight({ run }: { run: Run }) {
  const idle = run.current === 0 ? 'Getting ready…' : run.current >= run.total ? 'Finishing…' : '—';
  return (
    <div class="in-flight">
      <dt class="in-flight-head">
        <span>{run.inFlight.length > 1 ? 'Documents' : 'Document'}</span>
        <span class="in-flight-step-head">Step</span>
      </dt>
      <dd>
        {run.inFlight.length === 0 ? (
          <p data-testid="in-flight-idle">{idle}</p>
        ) : (
          <ul class="in-flight-list" data-testid="in-flight">
            {run.inFlight.map((document) => (
              <li key={document.position} class="in-flight-row" data-testid="in-flight-row" data-position={document.position}>
                <span class="ellipsis" data-testid="row-file" title={document.name}>
                  {document.name || '(unnamed document)'}
                </span>
                <span class="in-flight-step ellipsis" data-testid="row-step" title={document.step ?? ''}>
                  {document.step ?? '—'}
                </span>
              </li>
            ))}
          </ul>
        )}
      </dd>
    </div>
  );
}

export function RunningScreen({ state, actions }: { state: State; actions: Actions }) {
  const heading = useScreenHeading<HTMLHeadingElement>();
  const run = state.run!;
  const percent = percentOf(run.current, run.total);
  const announcement = useAnnouncement(`${run.current} of ${plural(run.total, 'document')} done`);
  const stopping =
    run.stopping === 'skip'
      ? 'Stopping… then the report of the documents done so far is written.'
      : run.stopping === 'cancel'
        ? 'Cancelling…'
        : null;
  const name = run.folder?.name || run.folder?.path;
  const doing = run.ocrAgain ? 'Reading scanned pages' : 'Extracting';
  const title = name ? `${doing}${run.ocrAgain ? ' of' : ''} ${name}` : doing;
  return (
    <section class="screen running" data-testid="screen-running" aria-labelledby="running-title">
      <h1 id="running-title" class="screen-title" tabIndex={-1} ref={heading}>
        {title}
      </h1>
      {run.outputPath && (
        <p class="path muted" title={run.outputPath}>
          Into {run.outputPath}
        </p>
      )}

      <div class="progress-card">
        <div class="progress-head">
          <span class="progress-count num" data-testid="progress-count">
            {run.current.toLocaleString('en')} of {plural(run.total, 'document')} done
          </span>
          <span class="progress-side">
            {run.bytes && <TimeLeft startedAt={run.startedAt} endedAt={run.endedAt} bytes={run.bytes} />}
            <span class="progress-percent num" data-testid="progress-percent">
              {percent}%
            </span>
          </span>
        </div>
        <div
          class="bar"
          role="progressbar"
          aria-label="Documents done"
          aria-valuemin={0}
          aria-valuemax={Math.max(run.total, 1)}
          aria-valuenow={run.current}
          aria-valuetext={`${run.current} of ${run.total} documents`}
          data-testid="progress-bar"
        >
          <div class="bar-fill" style={{ transform: `scaleX(${percent / 100})` }} />
        </div>
        <dl class={run.parallel ? 'run-details parallel' : 'run-details'}>
          {run.parallel ? <DocumentsInFlight run={run} /> : <CurrentDocument run={run} />}
          <div>
            <dt>Elapsed</dt>
            <dd class="num" data-testid="elapsed">
              <Elapsed startedAt={run.startedAt} endedAt={run.endedAt} />
            </dd>
          </div>
        </dl>
      </div>

      <div class="visually-hidden" aria-live="polite" data-testid="progress-announcement">
        {announcement}
      </div>

      {run.notice && (
        <p class="status-line problem" role="alert" data-testid="run-notice">
          {run.notice}
        </p>
      )}
      {state.nextFolder && (
        <p class="status-line" role="status" data-testid="next-folder">
          {state.nextFolder.name || state.nextFolder.path} is ready for the next extraction.
        </p>
      )}

      <div class="actions">
        <button
          type="button"
          id="skip"
          class="secondary"
          data-testid="skip"
          disabled={run.stopping !== null}
          onClick={actions.skip}
        >
          Skip the rest
        </button>
        <button
          type="button"
          id="cancel"
          class="danger"
          data-testid="cancel"
          disabled={run.stopping !== null}
          onClick={actions.askCancel}
        >
          Cancel…
        </button>
      </div>
      <p class="muted small" role="status" data-testid="stop-status">
        {stopping ?? 'Skip the rest stops now and still writes a report of what is done. Cancel stops without a report.'}
      </p>
    </section>
  );
}
