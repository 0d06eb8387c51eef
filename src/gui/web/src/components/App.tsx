import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { isWebAddress, type Actions } from '../actions';
import type { Event, State } from '../state';
import type { Store } from '../store';
import { ChosenScreen } from './ChosenScreen';
import { Dialog } from './Dialog';
import { DoneScreen } from './DoneScreen';
import { Header } from './Header';
import { DropIcon } from './icons';
import { CancelledScreen, ErrorScreen } from './OutcomeScreens';
import { RunningScreen } from './RunningScreen';
import { StartScreen } from './StartScreen';

function useStoreState(store: Store<State, Event>): State {
  const [state, setState] = useState(store.getState());
  useEffect(() => {
    const unsubscribe = store.subscribe(setState);
    // Changes made before this effect ran (the page's first calls) are picked up here.
    setState(store.getState());
    return unsubscribe;
  }, [store]);
  return state;
}

function Screen({ state, actions }: { state: State; actions: Actions }) {
  switch (state.screen) {
    case 'chosen':
      return state.folder && state.output ? <ChosenScreen state={state} actions={actions} /> : <StartScreen state={state} actions={actions} />;
    case 'running':
      return state.run ? <RunningScreen state={state} actions={actions} /> : null;
    case 'done':
      return state.finished ? <DoneScreen state={state} actions={actions} /> : null;
    case 'cancelled':
      return <CancelledScreen state={state} actions={actions} />;
    case 'error':
      return <ErrorScreen state={state} actions={actions} />;
    default:
      return <StartScreen state={state} actions={actions} />;
  }
}

/** Asks before a run is stopped without its report; keeping it running has the focus. */
function ConfirmStop({ title, confirm, onConfirm, onKeep, children }: {
  title: string;
  confirm: string;
  onConfirm: () => void;
  onKeep: () => void;
  children: ComponentChildren;
}) {
  return (
    <Dialog
      title={title}
      testId="confirm-dialog"
      onDismiss={onKeep}
      actions={
        <>
          <button type="button" class="secondary" data-testid="confirm-no" data-initial-focus onClick={onKeep}>
            Keep running
          </button>
          <button type="button" class="danger" data-testid="confirm-yes" onClick={onConfirm}>
            {confirm}
          </button>
        </>
      }
    >
      {children}
    </Dialog>
  );
}

function Dialogs({ state, actions }: { state: State; actions: Actions }) {
  if (state.dialog === 'cancel') {
    return (
      <ConfirmStop title="Cancel the extraction?" confirm="Cancel extraction" onConfirm={actions.confirmCancel} onKeep={actions.dismiss}>
        <p>The documents done so far keep their files, but no report is written.</p>
        <p class="muted">To stop and still get the report, use “Skip the rest”.</p>
      </ConfirmStop>
    );
  }
  if (state.dialog === 'close') {
    return (
      <ConfirmStop title="Close Vellumor during the extraction?" confirm="Stop and close" onConfirm={actions.confirmClose} onKeep={actions.dismiss}>
        <p>The extraction stops and no report is written. The documents done so far keep their files.</p>
      </ConfirmStop>
    );
  }
  if (state.dialog === 'update' && state.update.record) {
    const { record } = state.update;
    const canInstall = state.platform === 'Darwin' && state.methods.includes('download_and_install_update');
    const canDownload = state.methods.includes('open_download_url') && isWebAddress(record.download_url);
    return (
      <Dialog
        title={`Vellumor ${record.version} is available`}
        testId="update-dialog"
        onDismiss={actions.dismiss}
        actions={
          <>
            <button type="button" class="secondary" data-testid="update-later" data-initial-focus onClick={actions.dismiss}>
              Not now
            </button>
            {canDownload && (
              <button type="button" class={canInstall ? 'secondary' : 'primary'} data-testid="update-download" onClick={actions.downloadUpdate}>
                Download
              </button>
            )}
            {canInstall && (
              <button type="button" class="primary" data-testid="update-install" onClick={actions.installUpdate}>
                Install and restart
              </button>
            )}
          </>
        }
      >
        {record.release_notes ? (
          <div class="release-notes" data-testid="release-notes">
            {record.release_notes}
          </div>
        ) : (
          <p>A newer version of Vellumor has been published.</p>
        )}
      </Dialog>
    );
  }
  return null;
}

export function App({ store, actions }: { store: Store<State, Event>; actions: Actions }) {
  const state = useStoreState(store);
  const blocked = state.dialog !== null;
  const overlay = state.dragging && state.screen !== 'start' && state.screen !== 'running';
  return (
    <div class="app" data-screen={state.screen} data-testid="app">
      <Header state={state} actions={actions} inert={blocked} />
      <main class="main" id="main" inert={blocked}>
        <div class="main-inner">
          <Screen state={state} actions={actions} />
        </div>
      </main>
      <Dialogs state={state} actions={actions} />
      {overlay && (
        <div class="drop-overlay" aria-hidden="true">
          <DropIcon size={56} />
          <p>Drop to use this folder</p>
        </div>
      )}
    </div>
  );
}
