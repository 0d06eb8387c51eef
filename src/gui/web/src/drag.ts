// Feedback while something is dragged over the window. The window's back end reads the dropped
// path itself and answers through handleFolderDrop; the page only shows that it is waiting.
// Listening in the capture phase matters: the back end's own listeners stop the events.
import type { Actions } from './actions';
import type { Event } from './state';

export function installDragFeedback(doc: Document, dispatch: (event: Event) => void, actions: Pick<Actions, 'dropped'>): void {
  const carriesFiles = (event: DragEvent) => !event.dataTransfer || [...event.dataTransfer.types].includes('Files');
  const over = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    // Without this a plain browser would open the dropped file in place of the page.
    event.preventDefault();
    dispatch({ type: 'drag', over: true });
  };
  doc.addEventListener('dragenter', over, true);
  doc.addEventListener('dragover', over, true);
  doc.addEventListener(
    'dragleave',
    (event) => {
      // relatedTarget is null when the pointer leaves the window itself.
      if (event.relatedTarget === null) dispatch({ type: 'drag', over: false });
    },
    true,
  );
  doc.addEventListener(
    'drop',
    (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      actions.dropped();
    },
    true,
  );
}
