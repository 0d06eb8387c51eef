// The two ways a run can end without results: cancelled by the user, or stopped by an error.
import type { Actions } from '../actions';
import { plural } from '../format';
import type { State } from '../state';
import { useScreenHeading } from './focus';

export function CancelledScreen({ state, actions }: { state: State; actions: Actions }) {
  const heading = useScreenHeading<HTMLHeadingElement>();
  const run = state.run;
  return (
    <section class="screen outcome" data-testid="screen-cancelled" aria-labelledby="cancelled-title">
      <h1 id="cancelled-title" class="screen-title" tabIndex={-1} ref={heading}>
        Extraction cancelled
      </h1>
      <p class="lead" data-testid="cancelled-summary">
        {run && run.current > 0 ? (
          <>
            {run.current.toLocaleString('en')} of {plural(run.total, 'document')} were done before you cancelled. Their
            files stay{run.outputPath ? ' in ' : ''}
            {run.outputPath && <span class="path inline">{run.outputPath}</span>}.
          </>
        ) : (
          'No document was finished before you cancelled.'
        )}{' '}
        No report was written.
      </p>
      <p>Start again to extract every document and get the report, or choose another folder.</p>
      <div class="actions">
        {state.folder && (
          <button type="button" class="primary" data-testid="start-again" onClick={actions.backToFolder}>
            Start again
          </button>
        )}
        {state.methods.includes('open_output_folder') && (
          <button type="button" class="secondary" data-testid="open-output" onClick={actions.openOutput}>
            Open output folder
          </button>
        )}
        <button type="button" class="secondary" data-testid="choose-another" onClick={actions.newExtraction}>
          Choose another folder
        </button>
      </div>
    </section>
  );
}

function advice(message: string, duringRun: boolean, hasFolder: boolean): string {
  if (!hasFolder || /no folder selected/i.test(message)) return 'Choose a folder, then start the extraction.';
  if (duringRun) {
    return 'Check that the output folder can be written to and that the disk has room, then try again, or choose another output folder.';
  }
  return 'Try again. If it happens again, restart Vellumor.';
}

export function ErrorScreen({ state, actions }: { state: State; actions: Actions }) {
  const heading = useScreenHeading<HTMLHeadingElement>();
  const failure = state.failure ?? { message: 'Something went wrong.', duringRun: false };
  const noFolder = /no folder selected/i.test(failure.message);
  const title = noFolder ? 'No folder chosen' : failure.duringRun ? 'The extraction stopped with an error' : 'Something went wrong';
  return (
    <section class="screen outcome" data-testid="screen-error" aria-labelledby="error-title">
      <h1 id="error-title" class="screen-title" tabIndex={-1} ref={heading}>
        {title}
      </h1>
      <p class="error-message" role="alert" data-testid="error-message">
        {failure.message}
      </p>
      <p>{advice(failure.message, failure.duringRun, state.folder !== null)}</p>
      <div class="actions">
        {state.folder && !noFolder && (
          <button type="button" class="primary" data-testid="try-again" onClick={actions.backToFolder}>
            Try again
          </button>
        )}
        <button
          type="button"
          class={state.folder && !noFolder ? 'secondary' : 'primary'}
          data-testid="choose-another"
          onClick={actions.backToStart}
        >
          {state.folder && !noFolder ? 'Choose another folder' : 'Choose a folder'}
        </button>
      </div>
    </section>
  );
}
