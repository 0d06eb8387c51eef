import { useEffect, useRef, useState } from 'preact/hooks';

/**
 * The text for an aria-live region, passed on at most every gapMs: a screen reader that is
 * told about every document of a fast run says nothing useful. The latest text always follows.
 */
export function useAnnouncement(text: string, gapMs = 5000): string {
  const [announced, setAnnounced] = useState(text);
  const last = useRef(0);
  useEffect(() => {
    if (text === announced) return;
    const wait = last.current + gapMs - Date.now();
    if (wait <= 0) {
      last.current = Date.now();
      setAnnounced(text);
      return;
    }
    const timer = setTimeout(() => {
      last.current = Date.now();
      setAnnounced(text);
    }, wait);
    return () => clearTimeout(timer);
  }, [text, announced, gapMs]);
  return announced;
}
