import { render } from 'preact';
import { createActions } from './actions';
import { realTimers, windowApi } from './api';
import { App } from './components/App';
import { installDragFeedback } from './drag';
import { installPageFunctions } from './pageFunctions';
import { initialState, isStreamingEvent, reduce } from './state';
import { createStore, DRAW_INTERVAL_MS, spaced } from './store';
import './styles.css';

const store = createStore(initialState(), reduce, spaced(DRAW_INTERVAL_MS), isStreamingEvent);
const actions = createActions(store, windowApi, realTimers, window);

// First, so that the back end can report to the page however early it calls.
installPageFunctions(window as unknown as Record<string, unknown>, store.dispatch, actions);
installDragFeedback(document, store.dispatch, actions);

const root = document.getElementById('app')!;
root.replaceChildren();
render(<App store={store} actions={actions} />, root);
void actions.connect();
