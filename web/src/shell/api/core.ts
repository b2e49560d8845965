// What the page knows of the desktop shell: where IPC calls go and what the shell's init script
// installed in the page. The client modules of this folder are the only users.

/** Origin of the IPC scheme; a call is a POST to `${IPC_ORIGIN}/<percent-encoded command>`. */
export const IPC_ORIGIN = "ipc://localhost";

/** The URL of one IPC call. */
export function ipcUrl(command: string): string {
  return `${IPC_ORIGIN}/${encodeURIComponent(command)}`;
}

/** One event as listeners receive it. */
export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

/** The event dispatcher that the shell injects into every page before the page's scripts. */
export interface ShellEventDispatcher {
  register(id: number, event: string, handler: (event: ShellEvent<unknown>) => void): void;
  unregister(id: number): void;
}

declare global {
  interface Window {
    readonly __ULMIO_SHELL_EVENTS__?: ShellEventDispatcher;
    readonly __ULMIO_SHELL_WINDOW__?: { readonly label: string };
  }
}

/** True inside the desktop application (the shell's init script ran). */
export function isShell(): boolean {
  return typeof window !== "undefined" && window.__ULMIO_SHELL_EVENTS__ !== undefined;
}

export function eventDispatcher(): ShellEventDispatcher {
  const dispatcher = typeof window !== "undefined" ? window.__ULMIO_SHELL_EVENTS__ : undefined;
  // The shell's calls reject with plain strings, as the native side's errors are.
  // eslint-disable-next-line @typescript-eslint/only-throw-error
  if (!dispatcher) throw "the desktop shell's event dispatcher is not available";
  return dispatcher;
}

/** Label of the window showing this page ("main", "companion"); "" outside the shell. */
export function currentWindowLabel(): string {
  return (typeof window !== "undefined" && window.__ULMIO_SHELL_WINDOW__?.label) || "";
}
