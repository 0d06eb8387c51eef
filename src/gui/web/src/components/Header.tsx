// The product name, the update notice, sign-in and the window controls. Parts whose script API
// method the back end does not offer are left out.
import type { Actions } from '../actions';
import type { ApiMethod } from '../contract';
import type { State } from '../state';
import { CloseIcon, FullscreenIcon, LogoIcon, MinimizeIcon } from './icons';

function UpdateNotice({ state, actions }: { state: State; actions: Actions }) {
  const { record, phase, percent, message } = state.update;
  if (!record) return null;
  switch (phase) {
    case 'downloading':
      return (
        <span class="update-status" role="status" data-testid="update-status">
          Downloading update… <span class="num">{percent}%</span>
        </span>
      );
    case 'installing':
      return (
        <span class="update-status" role="status" data-testid="update-status">
          Installing update…
        </span>
      );
    case 'installed':
      return (
        <span class="update-status" role="status" data-testid="update-status">
          Update installed. Vellumor restarts.
        </span>
      );
    case 'failed':
      return (
        <span class="update-status update-failed" role="alert" data-testid="update-status" title={message ?? ''}>
          Update failed: {message}{' '}
          <button type="button" class="link" onClick={actions.openUpdate}>
            Details
          </button>
        </span>
      );
    default:
      return (
        <button
          type="button"
          class="update-notice"
          data-testid="update-notice"
          aria-label={`Version ${record.version} is available`}
          onClick={actions.openUpdate}
        >
          <span class="dot" aria-hidden="true" />
          <span class="wide">Version {record.version} is available</span>
          <span class="narrow">Update {record.version}</span>
        </button>
      );
  }
}

/** Sign-in needs its method and a build with an OAuth client (an older back end does not say). */
const offersSignIn = (state: State) => state.methods.includes('start_google_signin') && state.account.available;

function SignIn({ state, actions }: { state: State; actions: Actions }) {
  if (!offersSignIn(state)) return null;
  const { phase, label } = state.account;
  if (phase === 'signed-in') {
    return (
      <div class="account" data-testid="account">
        <span class="account-name" title={label ?? ''}>
          {label ? `Signed in as ${label}` : 'Signed in'}
        </span>
        <button type="button" class="ghost small" data-testid="sign-out" onClick={actions.signOut}>
          Sign out
        </button>
      </div>
    );
  }
  const waiting = phase === 'signing-in' || phase === 'cancelling';
  const cancellable = waiting && state.methods.includes('cancel_google_signin');
  return (
    <div class="account">
      <button
        type="button"
        // In a narrow window the cancel button alone says that a sign-in waits.
        class={cancellable ? 'ghost small wait-wide' : 'ghost small'}
        data-testid="sign-in"
        disabled={waiting}
        onClick={actions.signIn}
      >
        {waiting ? 'Waiting for the browser…' : 'Sign in with Google'}
      </button>
      {cancellable && (
        <button
          type="button"
          class="ghost small"
          data-testid="cancel-sign-in"
          disabled={phase === 'cancelling'}
          onClick={actions.cancelSignIn}
        >
          {phase === 'cancelling' ? 'Cancelling…' : 'Cancel sign-in'}
        </button>
      )}
    </div>
  );
}

/**
 * How the last sign-in ended, on a line of its own under the header: the back end's words in full,
 * however long, and a cancel the user asked for as plain news.
 */
function SignInMessage({ state, actions }: { state: State; actions: Actions }) {
  const { error, notice, phase } = state.account;
  if (!offersSignIn(state) || phase === 'signed-in' || (!error && !notice)) return null;
  return (
    <div class={error ? 'header-message problem' : 'header-message'}>
      {error ? (
        <p role="alert" data-testid="sign-in-error">
          Sign-in failed: {error}
        </p>
      ) : (
        <p role="status" data-testid="sign-in-notice">
          {notice}
        </p>
      )}
      <button type="button" class="link small" data-testid="dismiss-sign-in-message" onClick={actions.dismissSignInMessage}>
        Dismiss
      </button>
    </div>
  );
}

function WindowControls({ state, actions }: { state: State; actions: Actions }) {
  const has = (method: ApiMethod) => state.methods.includes(method);
  return (
    <div class="window-controls">
      {has('minimize_window') && (
        <button type="button" id="minimize" class="icon-button" aria-label="Minimise" title="Minimise" onClick={actions.minimize}>
          <MinimizeIcon />
        </button>
      )}
      {has('toggle_fullscreen') && (
        <button
          type="button"
          id="fullscreen"
          class="icon-button"
          aria-label="Full screen"
          title="Full screen"
          onClick={actions.toggleFullscreen}
        >
          <FullscreenIcon />
        </button>
      )}
      {has('close_window') && (
        <button type="button" id="close" class="icon-button close" aria-label="Close" title="Close" onClick={actions.closeWindow}>
          <CloseIcon />
        </button>
      )}
    </div>
  );
}

export function Header({ state, actions, inert }: { state: State; actions: Actions; inert: boolean }) {
  return (
    <header class="header" inert={inert}>
      <div class="brand">
        <LogoIcon />
        <span class="brand-name">Vellumor</span>
      </div>
      <div class="header-middle">
        <UpdateNotice state={state} actions={actions} />
      </div>
      <div class="header-end">
        <SignIn state={state} actions={actions} />
        <WindowControls state={state} actions={actions} />
      </div>
      <SignInMessage state={state} actions={actions} />
    </header>
  );
}
