// What the desktop bridge needs of the desktop shell: own commands, the plugins it calls (file
// system, path, opener, clipboard, OS, key-value store). The shell's client modules serve it in
// the app; unit tests put an in-memory desktop in its place.
import { forwardCommand, type CommandResult, type ForwardedArgs, type OwnCommand } from "@/shell/api/commands";
import * as clipboard from "@/shell/api/clipboard";
import * as fs from "@/shell/api/fs";
import * as opener from "@/shell/api/opener";
import * as os from "@/shell/api/os";
import * as path from "@/shell/api/path";
import { Store } from "@/shell/api/store";

/** What the bridge reads of a file's stat: the shell's file information without the owner fields. */
export type DesktopFileInfo = Pick<fs.FileInfo, "isFile" | "isDirectory" | "isSymlink" | "size" | "mtime" | "atime" | "birthtime" | "mode">;

export type DesktopDirEntry = fs.DirEntry;

export interface KeyValueStore {
  get<T>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
}

export type DesktopFolder = "home" | "desktop" | "document" | "download";

export interface DesktopPort {
  /** An own command, with the agent's values as given (the native command checks them). */
  command<C extends OwnCommand>(command: C, args: ForwardedArgs<C>): Promise<CommandResult<C>>;
  stat(path: string): Promise<DesktopFileInfo>;
  /** The stat and the path it is about with every link resolved; no `path` when none is given. */
  statWithPath(path: string): Promise<{ info: DesktopFileInfo; path?: string }>;
  readTextFile(path: string): Promise<string>;
  writeTextFile(path: string, content: string): Promise<void>;
  readDir(path: string): Promise<DesktopDirEntry[]>;
  folder(kind: DesktopFolder): Promise<string>;
  joinPath(dir: string, name: string): Promise<string>;
  openPath(path: string): Promise<void>;
  openUrl(url: string): Promise<void>;
  readClipboard(): Promise<string>;
  writeClipboard(text: string): Promise<void>;
  osInfo(): Promise<{ type: string; version: string; arch: string }>;
  /** Opens a store file of the application data directory with empty defaults. */
  loadStore(file: string): Promise<KeyValueStore>;
}

export const shellDesktopPort: DesktopPort = {
  command: forwardCommand,
  stat: (p) => fs.stat(p),
  statWithPath: (p) => fs.statWithPath(p),
  readTextFile: (p) => fs.readTextFile(p),
  writeTextFile: (p, content) => fs.writeTextFile(p, content),
  readDir: (p) => fs.readDir(p),
  folder: (kind) => path.resolveDirectory(kind),
  joinPath: (dir, name) => path.join(dir, name),
  openPath: (p) => opener.openPath(p),
  openUrl: (url) => opener.openUrl(url),
  readClipboard: () => clipboard.readText(),
  writeClipboard: (text) => clipboard.writeText(text),
  osInfo: async () => ({ type: await os.type(), version: await os.version(), arch: await os.arch() }),
  loadStore: (file) => Store.load(file, { defaults: {} }),
};

let current: DesktopPort = shellDesktopPort;

export function desktop(): DesktopPort {
  return current;
}

/** Puts another desktop in place of the shell's (tests, benchmarks). */
export function setDesktopPort(port: DesktopPort): void {
  current = port;
}
