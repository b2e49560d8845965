// What the conversation needs from the rest of the web UI: the service base URL, the bearer
// header, the desktop id, the file grant and the toaster. The app shell fills these in at start;
// tests give their own.

export type ToastKind = "success" | "error" | "info";

export interface ChatPorts {
  serviceBaseUrl: () => string;
  getAuthHeaders: () => Promise<Record<string, string>> | Record<string, string>;
  getDesktopId: () => string;
  grantFileAccess: (path: string) => Promise<string>;
  toast: (kind: ToastKind, message: string) => void;
}

const DESKTOP_ID_KEY = "ulmio-desktop-id";
let fallbackDesktopId: string | null = null;

/** Until the desktop bridge provides its id, one id per installation kept in local storage. */
function storedDesktopId(): string {
  if (fallbackDesktopId) return fallbackDesktopId;
  try {
    const stored = localStorage.getItem(DESKTOP_ID_KEY)?.trim();
    if (stored) return (fallbackDesktopId = stored);
  } catch {
    // storage unavailable: the id lives in memory only
  }
  fallbackDesktopId = crypto.randomUUID();
  try {
    localStorage.setItem(DESKTOP_ID_KEY, fallbackDesktopId);
  } catch {
    // as above
  }
  return fallbackDesktopId;
}

const defaults: ChatPorts = {
  serviceBaseUrl: () => "",
  getAuthHeaders: () => ({}),
  getDesktopId: storedDesktopId,
  grantFileAccess: () => Promise.reject(new Error("Sign in before granting file access")),
  toast: (kind, message) => console.info(`[${kind}] ${message}`),
};

let ports: ChatPorts = { ...defaults };

export function chatPorts(): ChatPorts {
  return ports;
}

export function configureChatPorts(next: Partial<ChatPorts>): void {
  ports = { ...ports, ...next };
}

export function resetChatPorts(): void {
  ports = { ...defaults };
}
