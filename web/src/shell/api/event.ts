// Application events between pages and the native side. Listeners live in the page's
// dispatcher (installed by the shell); the shell learns which events a window listens to, and
// delivers native and page events to every listening window or to one target.
import { eventDispatcher, type ShellEvent } from "./core";
import { invoke } from "./invoke";

export type { ShellEvent } from "./core";
export type EventCallback<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

let nextHandlerId = 1;

/** Listens to `event`; the returned function stops listening. */
export async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const dispatcher = eventDispatcher();
  const id = nextHandlerId++;
  dispatcher.register(id, event, handler as EventCallback<unknown>);
  try {
    await invoke("plugin:event|listen", { event, handler: id });
  } catch (error) {
    dispatcher.unregister(id);
    throw error;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    dispatcher.unregister(id);
    invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
  };
}

/** Listens to the next `event` only. */
export async function once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  // Declared before the call: the handler may run before `listen` has answered.
  let unlisten: UnlistenFn | undefined;
  let fired = false;
  // eslint-disable-next-line prefer-const -- see above
  unlisten = await listen<T>(event, (e) => {
    if (fired) return;
    fired = true;
    unlisten?.();
    handler(e);
  });
  return unlisten;
}

/** Emits `event` to every window that listens and to native listeners. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload: payload ?? null });
}

/** Emits `event` to the window labelled `target` (and native listeners) only. */
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit_to", { target, event, payload: payload ?? null });
}
