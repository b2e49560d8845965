import { create } from "zustand";

export type PageToastKind = "success" | "info" | "warning" | "error";

export interface PageToast {
  kind: PageToastKind;
  title: string;
  description?: string;
  /** The corner the toast shows in; the application's toaster decides when absent. */
  position?: "bottom-right";
}

export type PageToaster = (toast: PageToast) => void;

interface ShownToast extends PageToast {
  id: number;
}

/** Toasts raised while no application toaster is connected; `PageToastOutlet` shows them. */
export const useFallbackToasts = create<{ toasts: ShownToast[]; dismiss: (id: number) => void }>()((set) => ({
  toasts: [],
  dismiss: (id) => set((state) => ({ toasts: state.toasts.filter((toast) => toast.id !== id) })),
}));

let nextId = 1;
const fallbackToaster: PageToaster = (toast) =>
  useFallbackToasts.setState((state) => ({ toasts: [...state.toasts, { ...toast, id: nextId++ }] }));

let toaster: PageToaster = fallbackToaster;
let connected = false;

/** Connects the application's toaster; the pages then raise every toast through it. */
export function connectPageToaster(next: PageToaster) {
  toaster = next;
  connected = true;
}

export function isPageToasterConnected(): boolean {
  return connected;
}

export function notify(toast: PageToast) {
  try {
    toaster(toast);
  } catch (error) {
    console.error("[pages] the toaster failed", error);
    fallbackToaster(toast);
  }
}

export function isQuotaError(error: unknown): boolean {
  if (!(error instanceof DOMException) && !(error instanceof Error)) return false;
  const { name } = error as { name: string };
  const code = (error as { code?: number }).code;
  return name === "QuotaExceededError" || name === "NS_ERROR_DOM_QUOTA_REACHED" || code === 22 || code === 1014;
}

/** Tells the user that a change is on screen but not stored; repeated failures of one key show once a burst. */
const lastReported = new Map<string, number>();
export function reportSaveFailure(key: string, error: unknown) {
  const now = Date.now();
  const previous = lastReported.get(key);
  lastReported.set(key, now);
  if (previous !== undefined && now - previous < 3000) return;
  // Fixed English, like the editor's own messages: the language tables hold no key for it.
  notify({
    kind: "error",
    title: isQuotaError(error) ? "Storage is full — your last change is not saved yet" : "Your last change could not be saved",
    description: "It stays on screen. Free some space, for example by removing large images from notes, then edit again to save it.",
  });
}
