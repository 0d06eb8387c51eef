// Small line icons drawn in the text colour; decorative, so hidden from screen readers.
import type { ComponentChildren } from 'preact';

function Icon({ size = 20, children, className }: { size?: number; children: ComponentChildren; className?: string }) {
  return (
    <svg
      class={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

export const LogoIcon = () => (
  <svg class="logo" width="26" height="26" viewBox="0 0 26 26" aria-hidden="true" focusable="false">
    <rect x="1" y="1" width="24" height="24" rx="6" fill="var(--accent)" />
    <path d="M8 7h7l3 3v9H8z" fill="none" stroke="var(--on-accent)" stroke-width="1.6" stroke-linejoin="round" />
    <path d="M10.5 12.5h5M10.5 15.5h5" stroke="var(--on-accent)" stroke-width="1.6" stroke-linecap="round" />
  </svg>
);

export const FolderIcon = ({ size }: { size?: number }) => (
  <Icon size={size}>
    <path d="M3 7.5A1.5 1.5 0 0 1 4.5 6h4.4l2 2h8.6A1.5 1.5 0 0 1 21 9.5v8A1.5 1.5 0 0 1 19.5 19h-15A1.5 1.5 0 0 1 3 17.5z" />
  </Icon>
);

export const DropIcon = ({ size }: { size?: number }) => (
  <Icon size={size}>
    <path d="M3 7.5A1.5 1.5 0 0 1 4.5 6h4.4l2 2h8.6A1.5 1.5 0 0 1 21 9.5v8A1.5 1.5 0 0 1 19.5 19h-15A1.5 1.5 0 0 1 3 17.5z" />
    <path d="M12 10.5v5.5M9.5 13.5 12 16l2.5-2.5" />
  </Icon>
);

export const MinimizeIcon = () => (
  <Icon size={16}>
    <path d="M6 17h12" />
  </Icon>
);

export const FullscreenIcon = () => (
  <Icon size={16}>
    <path d="M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5" />
  </Icon>
);

export const CloseIcon = () => (
  <Icon size={16}>
    <path d="M6 6l12 12M18 6 6 18" />
  </Icon>
);

export const CheckIcon = () => (
  <Icon size={18}>
    <circle cx="12" cy="12" r="9" />
    <path d="m8.5 12.2 2.4 2.4 4.6-4.8" />
  </Icon>
);

export const WarningIcon = () => (
  <Icon size={18}>
    <path d="M12 4 2.8 19.5h18.4z" />
    <path d="M12 10v4.5M12 17.2v.1" />
  </Icon>
);

export const ErrorIcon = () => (
  <Icon size={18}>
    <circle cx="12" cy="12" r="9" />
    <path d="m9 9 6 6M15 9l-6 6" />
  </Icon>
);

export const StopIcon = () => (
  <Icon size={18}>
    <circle cx="12" cy="12" r="9" />
    <path d="M9.5 9.5h5v5h-5z" />
  </Icon>
);
