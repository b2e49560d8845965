// The user's and the application's folders, and path text helpers of the shell.
import { invoke } from "./invoke";

export type BaseDirectory =
  | "home"
  | "desktop"
  | "document"
  | "download"
  | "audio"
  | "picture"
  | "video"
  | "public"
  | "template"
  | "cache"
  | "config"
  | "data"
  | "localData"
  | "runtime"
  | "temp"
  | "font"
  | "appData"
  | "appLocalData"
  | "appConfig"
  | "appCache"
  | "appLog"
  | "executable"
  | "resource";

export function resolveDirectory(directory: BaseDirectory, path?: string): Promise<string> {
  return invoke("plugin:path|resolve_directory", path ? { directory, path } : { directory });
}

export const homeDir = () => resolveDirectory("home");
export const desktopDir = () => resolveDirectory("desktop");
export const documentDir = () => resolveDirectory("document");
export const downloadDir = () => resolveDirectory("download");
export const appDataDir = () => resolveDirectory("appData");

export function join(...paths: string[]): Promise<string> {
  return invoke("plugin:path|join", { paths });
}
export function resolve(...paths: string[]): Promise<string> {
  return invoke("plugin:path|resolve", { paths });
}
export function normalize(path: string): Promise<string> {
  return invoke("plugin:path|normalize", { path });
}
export function dirname(path: string): Promise<string> {
  return invoke("plugin:path|dirname", { path });
}
export function extname(path: string): Promise<string> {
  return invoke("plugin:path|extname", { path });
}
export function basename(path: string, ext?: string): Promise<string> {
  return invoke("plugin:path|basename", ext ? { path, ext } : { path });
}
export function isAbsolute(path: string): Promise<boolean> {
  return invoke("plugin:path|is_absolute", { path });
}

/** The path separator of the system. */
export const sep = "/";
