import type { Actions } from '../actions';
import { percentOf, plural } from '../format';
import type { State } from '../state';
import { useAnnouncement } from './announce';
import { Elapsed } from './Elapsed';
import { useScreenHeading } from './focus';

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
  return (
    <section class="screen running" data-testid="screen-running" aria-labelledby="running-title">
      <h1 id="running-title" class="screen-title" tabIndex={-1} ref={heading}>
        {name ? `Extracting ${name}` : 'Extracting'}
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
          <span class="progress-percent num" data-testid="progress-percent">
            {percent}%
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
        <dl class="run-details">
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
