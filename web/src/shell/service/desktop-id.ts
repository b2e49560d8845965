// The id by which the service's queue knows this installation; chat and voice-token requests
// send it too.
export const DESKTOP_ID_STORAGE_KEY = "ulmio-desktop-id";
export const DESKTOP_ID_HEADER = "X-Ulmio-Desktop-Id";

const DESKTOP_ID_FORM = /^[A-Za-z0-9_-]{8,128}$/;
let desktopId: string | null = null;

export function getDesktopId(): string {
  if (desktopId !== null) return desktopId;
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(DESKTOP_ID_STORAGE_KEY);
  } catch {
    stored = null;
  }
  const trimmed = stored?.trim() ?? "";
  if (DESKTOP_ID_FORM.test(trimmed)) {
    desktopId = trimmed;
    return desktopId;
  }
  desktopId = crypto.randomUUID();
  try {
    localStorage.setItem(DESKTOP_ID_STORAGE_KEY, desktopId);
  } catch {
    // Kept in memory for this page only.
  }
  return desktopId;
}

/** Forgets the id held in memory (tests). */
export function forgetDesktopId(): void {
  desktopId = null;
}
