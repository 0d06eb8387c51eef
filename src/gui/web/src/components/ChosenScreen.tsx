import type { Actions } from '../actions';
import { countsByFamily, describeOnRequest } from '../format';
import type { State } from '../state';
import { useScreenHeading } from './focus';
import { FolderIcon } from './icons';

/** A labelled switch; its id is also its test id, and describedBy names the text that explains it. */
function Switch(props: {
  id: string;
  label: string;
  checked: boolean;
  disabled?: boolean;
  describedBy: string;
  onChange: (on: boolean) => void;
}) {
  return (
    <label class="switch" for={props.id}>
      <input
        id={props.id}
        type="checkbox"
        role="switch"
        data-testid={props.id}
        checked={props.checked}
        disabled={props.disabled}
        aria-describedby={props.describedBy}
        onChange={(event) => props.onChange((event.currentTarget as HTMLInputElement).checked)}
      />
      <span class="switch-track" aria-hidden="true">
        <span class="switch-thumb" />
      </span>
      <span class="option-label">{props.label}</span>
    </label>
  );
}

/** A run choice in a box of its own: its switch, and the line that says what it does. */
function RunOption(props: {
  id: string;
  label: string;
  checked: boolean;
  disabled?: boolean;
  reason: string;
  onChange: (on: boolean) => void;
}) {
  const reasonId = `${props.id}-reason`;
  return (
    <div class={`option${props.disabled ? ' disabled' : ''}`}>
      <Switch
        id={props.id}
        label={props.label}
        checked={props.checked}
        disabled={props.disabled}
        describedBy={reasonId}
        onChange={props.onChange}
      />
      <p id={reasonId} class="option-reason" data-testid={reasonId}>
        {props.reason}
      </p>
    </div>
  );
}

function SlideImagesSwitch({ state, actions }: { state: State; actions: Actions }) {
  const { libreOffice, slideImages } = state;
  const reason =
    libreOffice === 'checking'
      ? 'Looking for LibreOffice…'
      : libreOffice === 'missing'
        ? 'Needs LibreOffice, which was not found on this computer.'
        : 'One PNG image per PowerPoint slide, drawn by LibreOffice. Takes longer.';
  return (
    <RunOption
      id="slide-images"
      label="Render slide images"
      checked={slideImages}
      disabled={libreOffice !== 'available'}
      reason={reason}
      onChange={actions.setSlideImages}
    />
  );
}

function AllFormatsSwitch({ state, actions, found }: { state: State; actions: Actions; found: string }) {
  return (
    <div class="on-request" data-testid="all-formats-option">
      <p id="all-formats-found" class="on-request-found" data-testid="formats-on-request">
        <span class="muted">Also found:</span>{' '}
        {/* A line that ends in "macro-" or starts with "(.ppt)" reads as if those were words of their own. */}
        {found.split(/(\S+ \([^)]*\)|\S+-\S+)/).map((part, index) => (index % 2 === 1 ? <span class="unbroken">{part}</span> : part))}
      </p>
      <div class="option-row">
        <Switch
          id="all-formats"
          label="Read these too"
          checked={state.allFormats}
          describedBy="all-formats-found"
          onChange={(on) => void actions.setAllFormats(on)}
        />
        {/* Outside the label, which would otherwise take it into the switch's name. */}
        <span class="option-status" role="status" data-testid="recounting">
          {state.recounting ? 'Counting…' : ''}
        </span>
      </div>
    </div>
  );
}

export function ChosenScreen({ state, actions }: { state: State; actions: Actions }) {
  const heading = useScreenHeading<HTMLHeadingElement>();
  const folder = state.folder!;
  const output = state.output!;
  const families = folder.file_types ? countsByFamily(folder.file_types) : [];
  const onRequest = folder.formats_on_request ? describeOnRequest(folder.formats_on_request) : null;
  return (
    <section class="screen chosen" data-testid="screen-chosen" aria-labelledby="folder-name">
      <div class="folder-head">
        <span class="folder-badge">
          <FolderIcon size={28} />
        </span>
        <div class="folder-text">
          <h1 id="folder-name" class="screen-title" tabIndex={-1} ref={heading} data-testid="folder-name">
            {folder.name || folder.path}
          </h1>
          <p class="path" data-testid="folder-path" title={folder.path}>
            {folder.path}
          </p>
        </div>
        <button type="button" class="secondary" data-testid="choose-other" onClick={actions.chooseFolder} disabled={state.choosing}>
          Choose another folder
        </button>
      </div>

      <div class="cards">
        <section class="card" aria-labelledby="documents-title">
          <h2 id="documents-title" class="card-title">
            Documents found
          </h2>
          <p class="big-number" data-testid="document-count">
            {folder.file_count.toLocaleString('en')}
          </p>
          {families.length > 0 ? (
            <ul class="families" data-testid="document-types">
              {families.map(({ family, count }) => (
                <li key={family}>
                  <span class="family">{family}</span> <span class="num">{count.toLocaleString('en')}</span>
                </li>
              ))}
            </ul>
          ) : (
            <p class="muted">
              {folder.file_count > 0
                ? 'PDF, Word, Excel and PowerPoint documents, subfolders included.'
                : onRequest
                  ? 'None in the formats read by default.'
                  : 'No PDF, Word, Excel or PowerPoint documents in this folder or its subfolders.'}
            </p>
          )}
          {onRequest && <AllFormatsSwitch state={state} actions={actions} found={onRequest} />}
        </section>

        <section class="card" aria-labelledby="output-title">
          <h2 id="output-title" class="card-title">
            Output folder
          </h2>
          <p class="path output-path" data-testid="output-path" title={output.path}>
            {output.path}
          </p>
          {output.exists && (
            <p class="note" data-testid="output-exists">
              This folder already exists. The new files are written into it.
            </p>
          )}
          <div class="row">
            <button type="button" class="secondary" data-testid="change-output" onClick={actions.changeOutput}>
              Change…
            </button>
            {output.custom && (
              <button type="button" class="link" data-testid="reset-output" onClick={actions.resetOutput}>
                Use the default
              </button>
            )}
          </div>
        </section>
      </div>

      <div class="options">
        <SlideImagesSwitch state={state} actions={actions} />
        {/* Offered by a back end that reads scanned pages: the one that can also read them again after a
            run (run_again_with_ocr) is the one that takes the choice. */}
        {state.methods.includes('run_again_with_ocr') && (
          <RunOption
            id="ocr"
            label="Read text in scanned pages (OCR)"
            checked={state.ocr}
            reason="Pages that are only a picture of text are read by Tesseract. Takes longer."
            onChange={actions.setOcr}
          />
        )}
        {/* Always offered: a back end that does not know a choice passes the record's key over and runs as before. */}
        <RunOption
          id="markdown"
          label="Also write Markdown"
          checked={state.markdown}
          reason="One .md file per document, keeping its headings, lists, tables and links."
          onChange={actions.setMarkdown}
        />
        <RunOption
          id="incremental"
          label="Skip documents extracted before"
          checked={state.incremental}
          reason="Documents extracted into this output folder before, and unchanged since, are not read again."
          onChange={actions.setIncremental}
        />
      </div>

      {state.notice && (
        <p class="status-line problem" role="alert" data-testid="folder-notice">
          {state.notice}
        </p>
      )}

      <div class="actions end">
        <button type="button" id="start" class="primary large" data-testid="start" onClick={actions.start}>
          Start extraction
        </button>
      </div>
      {folder.file_count === 0 && (
        <p class="muted end-note">With no documents the run only writes its report.</p>
      )}
    </section>
  );
}
