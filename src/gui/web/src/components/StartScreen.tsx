import type { Actions } from '../actions';
import type { State } from '../state';
import { useScreenHeading } from './focus';
import { DropIcon } from './icons';

export function StartScreen({ state, actions }: { state: State; actions: Actions }) {
  const heading = useScreenHeading<HTMLHeadingElement>();
  const status =
    state.drop === 'reading'
      ? 'Reading the dropped folder…'
      : state.drop === 'refused'
        ? 'That could not be opened as a folder. Drop a folder, or a file inside it.'
        : state.notice;
  return (
    <section class="screen start" data-testid="screen-start" aria-labelledby="start-title">
      <h1 id="start-title" class="screen-title" tabIndex={-1} ref={heading}>
        Turn office documents into plain files
      </h1>
      <p class="lead">
        Vellumor reads the PDF, Word, Excel and PowerPoint documents in a folder and writes their text, tables and
        images as plain files into a new folder beside it.
      </p>
      <div class={`drop-target${state.dragging ? ' dragging' : ''}`} data-testid="drop-target">
        <DropIcon size={56} />
        <p class="drop-title">Drop a folder here</p>
        <p class="drop-hint">or a file inside it</p>
        <button
          type="button"
          id="select"
          class="primary large"
          data-testid="choose-folder"
          disabled={state.choosing}
          onClick={actions.chooseFolder}
        >
          {state.choosing ? 'Choosing…' : 'Choose folder'}
        </button>
      </div>
      <p class={`status-line${state.drop === 'refused' || state.notice ? ' problem' : ''}`} role="status" data-testid="start-status">
        {status ?? ''}
      </p>
    </section>
  );
}
