// Keyboard users land on the new screen's heading when a screen replaces another, so that Tab
// goes on from there and a screen reader reads where they are.
import { useEffect, useRef } from 'preact/hooks';

let firstScreen = true;

export function useScreenHeading<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useEffect(() => {
    if (firstScreen) {
      firstScreen = false;
      return;
    }
    const active = document.activeElement;
    // Leave the focus alone when it is still on something that exists (a dialog's return).
    if (active && active !== document.body && document.contains(active)) return;
    ref.current?.focus({ preventScroll: false });
  }, []);
  return ref;
}
