// What the conversation needs from the rest of the web UI: the service base URL, the bearer
// header, the desktop id, the file grant and the toaster. The app shell fills these in at start;
// tests give their own.
import { stat } from "@/shell/api/fs";
import { grantFileAccess, pickChatFile } from "@/shell/api/commands";
import { getCurrentWindow } from "@/shell/api/window";

export type ToastKind = "success" | "error" | "info";

export interface ChatPorts {
  serviceBaseUrl: () => string;
  getAuthHeaders: () => Promise<Record<string, string>> | Record<string, string>;
  getDesktopId: () => string;
  grantFileAccess: (path: string) => Promise<string>;
  toast: (kind: ToastKind, message: string) => void;
  statFile: (path: string) => Promise<{ isFile: boolean; size: number }>;
  /** Shows the file chooser; null when the user cancelled. */
  pickChatFile: () => Promise<string | null>;
  subscribeFileDrops: FileDropSubscriber;
  /** The toolkits of the user's active integration connections. */
  connectedToolkits: () => string[];
  openConnections: () => void;
}

const DESKTOP_ID_KEY = "ulmio-desktop-id";
const DESKTOP_ID_FORM = /^[A-Za-z0-9_-]{8,128}$/;
let fallbackDesktopId: string | null = null;

/** Until the desktop bridge provides its id, one id per installation kept in local storage. */
function storedDesktopId(): string {
  if (fallbackDesktopId) return fallbackDesktopId;
  try {
    const stored = localStorage.getItem(DESKTOP_ID_KEY)?.trim();
    if (stored && DESKTOP_ID_FORM.test(stored)) return (fallbackDesktopId = stored);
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
  // The native grant refuses protected and overly broad locations on its own.
  grantFileAccess,
  toast: (kind, message) => console.info(`[${kind}] ${message}`),
  statFile: (path) => stat(path),
  pickChatFile,
  subscribeFileDrops: (handler) =>
    getCurrentWindow().onDragDropEvent((event) => handler({ type: event.type, paths: event.type === "drop" ? event.paths : [] })),
  connectedToolkits: () => [],
  openConnections: () => {},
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

/** A file dropped on the window, by path. The shell delivers "enter", "over", "drop" and "leave". */
export interface FileDropEvent {
  type: "enter" | "over" | "drop" | "leave";
  paths: string[];
}

export type FileDropSubscriber = (handler: (event: FileDropEvent) => void) => Promise<() => void>;
