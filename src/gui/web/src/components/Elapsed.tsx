import { useEffect, useState } from 'preact/hooks';
import { formatDuration, timeLeft } from '../format';
import type { ByteProgress } from '../state';

/** The clock, ticking once a second until the run has ended; only the text that uses it is drawn again. */
function useNow(endedAt: number | null): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (endedAt !== null) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [endedAt]);
  return endedAt ?? now;
}

export function Elapsed({ startedAt, endedAt }: { startedAt: number; endedAt: number | null }) {
  const now = useNow(endedAt);
  return <>{formatDuration(now - startedAt)}</>;
}

/** Nothing until the estimate means something (see timeLeft). */
export function TimeLeft({ startedAt, endedAt, bytes }: { startedAt: number; endedAt: number | null; bytes: ByteProgress | null }) {
  const now = useNow(endedAt);
  const text = timeLeft(now - startedAt, bytes);
  return text ? (
    <span class="time-left" data-testid="time-left">
      {text}
    </span>
  ) : null;
}
