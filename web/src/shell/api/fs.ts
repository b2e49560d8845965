// Files on disk through the shell's file-system plugin. Every path must be absolute and lie
// within what the user has granted; anything else fails with "forbidden path: " and the path.
import { invoke } from "./invoke";

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  /** Last modification, or null when the system reports none. */
  mtime: Date | null;
  atime: Date | null;
  birthtime: Date | null;
  readonly: boolean;
  mode: number;
  uid: number;
  gid: number;
}

interface RawFileInfo extends Omit<FileInfo, "mtime" | "atime" | "birthtime"> {
  mtime: number | null;
  atime: number | null;
  birthtime: number | null;
}

const toDate = (ms: number | null): Date | null => (ms === null ? null : new Date(ms));

export function readDir(path: string): Promise<DirEntry[]> {
  return invoke("plugin:fs|read_dir", { path });
}

export function readTextFile(path: string): Promise<string> {
  return invoke("plugin:fs|read_text_file", { path });
}

export async function readFile(path: string): Promise<Uint8Array> {
  return Uint8Array.from(await invoke<number[]>("plugin:fs|read_file", { path }));
}

/** The file's lines, read one call at a time. */
export async function* readTextFileLines(path: string): AsyncGenerator<string> {
  const rid = await invoke<number>("plugin:fs|read_text_file_lines", { path });
  for (;;) {
    const next = await invoke<{ line: string | null; done: boolean }>("plugin:fs|read_text_file_lines_next", { rid });
    if (next.done || next.line === null) return;
    yield next.line;
  }
}

export interface WriteTextFileOptions {
  /** Add to the end instead of replacing the content. */
  append?: boolean;
  /** Create the file when it is missing (default true). */
  create?: boolean;
}

export async function writeTextFile(path: string, data: string, options: WriteTextFileOptions = {}): Promise<void> {
  await invoke("plugin:fs|write_text_file", { path, data, options });
}

export async function stat(path: string): Promise<FileInfo> {
  const raw = await invoke<RawFileInfo>("plugin:fs|stat", { path });
  return { ...raw, mtime: toDate(raw.mtime), atime: toDate(raw.atime), birthtime: toDate(raw.birthtime) };
}

/**
 * The stat of `path` and the path it is about, every link resolved, in one call: for a caller
 * that checks that path against grants of its own. No `path` when the shell gives none.
 */
export async function statWithPath(path: string): Promise<{ info: FileInfo; path?: string }> {
  const { path: resolved, ...raw } = await invoke<RawFileInfo & { path?: string }>("plugin:fs|stat", { path, withPath: true });
  const info = { ...raw, mtime: toDate(raw.mtime), atime: toDate(raw.atime), birthtime: toDate(raw.birthtime) };
  return resolved === undefined ? { info } : { info, path: resolved };
}

export function exists(path: string): Promise<boolean> {
  return invoke("plugin:fs|exists", { path });
}

export async function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await invoke("plugin:fs|mkdir", { path, options });
}
