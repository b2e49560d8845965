// What the conversation needs from the rest of the web UI besides the service client: the file
// grant, the file chooser and drops, the connected toolkits and the toaster. The app shell fills
// these in at start; tests give their own.
import { stat } from "@/shell/api/fs";
import { pickChatFile } from "@/shell/api/commands";
import { getCurrentWindow } from "@/shell/api/window";
import { portRegistry } from "@/shell/ports";

export type ToastKind = "success" | "error" | "info";

export interface ChatPorts {
  grantFileAccess: (path: string) => Promise<string>;
  toast: (kind: ToastKind, message: string) => void;
  statFile: (path: string) => Promise<{ isFile: boolean; size: number }>;
  /** Shows the file chooser; null when the user cancelled. */
  pickChatFile: () => Promise<string | null>;
  subscribeFileDrops: FileDropSubscriber;
  /** A hook: the toolkits of the user's active integration connections, kept current. */
  useConnectedToolkits: () => string[];
  openConnections: () => void;
}

const NO_TOOLKITS: string[] = [];

const defaults: ChatPorts = {
  // Only the desktop bridge's path policy may grant a file; until the app wires it in, none is.
  grantFileAccess: () => Promise.reject(new Error("File access is not available")),
  toast: (kind, message) => console.info(`[${kind}] ${message}`),
  statFile: (path) => stat(path),
  pickChatFile,
  subscribeFileDrops: (handler) =>
    getCurrentWindow().onDragDropEvent((event) =>
      handler(event.type === "drop" ? { type: "drop", paths: event.paths, refused: event.refused } : { type: event.type, paths: [] }),
    ),
  useConnectedToolkits: () => NO_TOOLKITS,
  openConnections: () => {},
};

const registry = portRegistry<ChatPorts>(defaults);

export const chatPorts = registry.get;
export const configureChatPorts = registry.configure;
export const resetChatPorts = registry.reset;

/** A file dropped on the window, by path. The shell delivers "enter", "over", "drop" and "leave". */
export interface FileDropEvent {
  type: "enter" | "over" | "drop" | "leave";
  paths: string[];
  /** Dropped files that cannot be attached because their names are not UTF-8, as shown. */
  refused?: string[];
}

export type FileDropSubscriber = (handler: (event: FileDropEvent) => void) => Promise<() => void>;
