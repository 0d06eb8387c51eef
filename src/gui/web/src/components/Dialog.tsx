// An in-page modal dialog: the web view may not show the browser's own confirm(). Focus starts
// on the safe choice, stays inside while it is open, and Escape means "no".
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

interface Props {
  title: string;
  testId: string;
  onDismiss: () => void;
  children: ComponentChildren;
  actions: ComponentChildren;
}

// The page turns inert under a dialog, which takes the focus away from the control that opened
// it before the dialog can ask; so the last focused control is remembered all along.
let lastFocused: HTMLElement | null = null;
if (typeof document !== 'undefined') {
  document.addEventListener('focusin', (event) => {
    if (event.target instanceof HTMLElement) lastFocused = event.target;
  });
}

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function Dialog({ title, testId, onDismiss, children, actions }: Props) {
  const box = useRef<HTMLDivElement>(null);
  // Before the dialog is first painted: the page under it has just turned inert and dropped the
  // focus, and a key pressed in between would otherwise reach nothing.
  useLayoutEffect(() => {
    const opener = lastFocused;
    box.current?.querySelector<HTMLElement>('[data-initial-focus]')?.focus();
    return () => {
      // After the page has left its inert state, which happens in the same update.
      setTimeout(() => {
        if (opener && document.contains(opener) && !(opener as HTMLButtonElement).disabled) opener.focus();
      }, 0);
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      onDismiss();
      return;
    }
    if (event.key !== 'Tab' || !box.current) return;
    const items = [...box.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (items.length === 0) return;
    const first = items[0]!;
    const last = items[items.length - 1]!;
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  return (
    <div class="dialog-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onDismiss()}>
      <div
        ref={box}
        class="dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${testId}-title`}
        aria-describedby={`${testId}-body`}
        data-testid={testId}
        onKeyDown={onKeyDown}
      >
        <h2 id={`${testId}-title`} class="dialog-title">
          {title}
        </h2>
        <div id={`${testId}-body`} class="dialog-body">
          {children}
        </div>
        <div class="dialog-actions">{actions}</div>
      </div>
    </div>
  );
}
