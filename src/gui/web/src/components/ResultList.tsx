// One of the three lists of the done screen. Long lists start collapsed, and entries are drawn
// only when the list is open, a few hundred at a time.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import type { FileEntry } from '../contract';
import { lineText, plural } from '../format';
import { placeOf } from '../paths';

export const OPEN_UP_TO = 8;
const PAGE = 200;
const NAMES_SHOWN = 6;

function OutputNames({ names }: { names: string[] }) {
  if (names.length === 0) return null;
  if (names.length <= NAMES_SHOWN) return <p class="entry-outputs">{names.join(' · ')}</p>;
  return (
    <details class="entry-outputs">
      <summary>
        {names.slice(0, 3).join(' · ')} and {plural(names.length - 3, 'more file')}
      </summary>
      <ul class="plain">
        {names.map((name, index) => (
          <li key={index}>{name}</li>
        ))}
      </ul>
    </details>
  );
}

function Entry({ entry, kind, folderPath }: { entry: FileEntry; kind: Kind; folderPath: string | null }) {
  // A document at the top of the folder needs no second line. Its name arrives escaped; its path
  // is escaped here, where it is shown.
  const place = entry.path ? lineText(placeOf(entry.path, folderPath)) : entry.file;
  return (
    <li class="entry" data-testid="result-entry">
      <div class="entry-head">
        <span class="entry-name">{entry.file}</span>
        {kind !== 'failed' && <span class="entry-meta num">{plural(entry.output_count, 'file')}</span>}
      </div>
      {place !== entry.file && (
        <p class="entry-path" title={lineText(entry.path)}>
          {place}
        </p>
      )}
      {kind !== 'failed' && <OutputNames names={entry.outputs} />}
      {entry.messages.length > 0 && (
        <ul class="messages warning">
          {entry.messages.map((message, index) => (
            <li key={index}>{message}</li>
          ))}
        </ul>
      )}
      {entry.errors.length > 0 && (
        <ul class="messages error">
          {entry.errors.map((message, index) => (
            <li key={index}>{message}</li>
          ))}
        </ul>
      )}
    </li>
  );
}

type Kind = 'succeeded' | 'warnings' | 'failed';

interface Props {
  kind: Kind;
  title: string;
  icon: ComponentChildren;
  entries: FileEntry[];
  /** The run's input folder: entries show their place inside it. */
  folderPath: string | null;
  footnote?: string | null;
}

export function ResultList({ kind, title, icon, entries, folderPath, footnote }: Props) {
  const [open, setOpen] = useState(entries.length <= OPEN_UP_TO);
  const [shown, setShown] = useState(PAGE);
  return (
    <details
      class={`result-list ${kind}`}
      data-testid={`list-${kind}`}
      open={open}
      onToggle={(event) => setOpen((event.currentTarget as HTMLDetailsElement).open)}
    >
      <summary data-testid={`list-${kind}-summary`}>
        <span class="list-icon">{icon}</span>
        <span class="list-title">{title}</span>
        <span class="list-count num">{entries.length.toLocaleString('en')}</span>
      </summary>
      {open && (
        <>
          <ul class="entries">
            {entries.slice(0, shown).map((entry, index) => (
              <Entry key={index} entry={entry} kind={kind} folderPath={folderPath} />
            ))}
          </ul>
          {entries.length > shown && (
            <button type="button" class="link show-more" onClick={() => setShown(shown + PAGE)}>
              Show {Math.min(PAGE, entries.length - shown)} more of {entries.length - shown}
            </button>
          )}
          {footnote && <p class="muted small">{footnote}</p>}
        </>
      )}
    </details>
  );
}
