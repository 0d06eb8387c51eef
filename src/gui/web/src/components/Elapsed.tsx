import { useEffect, useState } from 'preact/hooks';
import { formatDuration } from '../format';

/** Ticks once a second while the run goes on; only this text is drawn again. */
export function Elapsed({ startedAt, endedAt }: { startedAt: number; endedAt: number | null }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (endedAt !== null) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [endedAt]);
  return <>{formatDuration((endedAt ?? now) - startedAt)}</>;
}
