// An in-memory desktop for the bridge's tests: a file system with symbolic links, the native
// grant and canonicalisation commands with their error texts, the file-access scope that the
// shell's file-system plugin enforces, a store, a clipboard and a record of every call.
import type { CommandResult, ForwardedArgs, OwnCommand } from "@/shell/api/commands";
import type { DesktopDirEntry, DesktopFileInfo, DesktopFolder, DesktopPort, KeyValueStore } from "../desktop-port";
import { isProtectedPath } from "../path-policy";

type Node = { kind: "dir" } | { kind: "file"; content: string; mode: number; size?: number } | { kind: "link"; target: string };

const parts = (path: string) => path.split("/").filter((p) => p !== "" && p !== ".");
const join = (dir: string, name: string) => (dir.endsWith("/") ? dir + name : `${dir}/${name}`);
const parentOf = (path: string) => (path === "/" ? "/" : path.slice(0, path.lastIndexOf("/")) || "/");
const ENOENT = "No such file or directory";

export class FakeDesktop implements DesktopPort {
  readonly home: string;
  nodes = new Map<string, Node>([["/", { kind: "dir" }]]);
  scope: { path: string; kind: "file" | "folder"; recursive: boolean }[] = [];
  calls: { command: string; args: Record<string, unknown> }[] = [];
  opened: string[] = [];
  openedUrls: string[] = [];
  clipboard = "";
  stores = new Map<string, Map<string, unknown>>();
  /** Replies in place of the built-in ones, by command name. */
  commands: Record<string, (args: Record<string, unknown>) => unknown> = {};

  constructor(home = "/home/ann") {
    this.home = home;
    this.dir(home);
  }

  dir(path: string): this {
    let at = "/";
    for (const piece of parts(path)) {
      at = join(at, piece);
      if (!this.nodes.has(at)) this.nodes.set(at, { kind: "dir" });
    }
    return this;
  }
  file(path: string, content = "", mode = 0o100644, size?: number): this {
    this.dir(parentOf(path));
    this.nodes.set(path, { kind: "file", content, mode, size });
    return this;
  }
  link(path: string, target: string): this {
    this.dir(parentOf(path));
    this.nodes.set(path, { kind: "link", target });
    return this;
  }
  remove(path: string): this {
    for (const key of [...this.nodes.keys()]) if (key === path || key.startsWith(`${path}/`)) this.nodes.delete(key);
    return this;
  }
  commandCalls(command: string) {
    return this.calls.filter((c) => c.command === command);
  }
  storeOf(file: string): Map<string, unknown> {
    let store = this.stores.get(file);
    if (!store) this.stores.set(file, (store = new Map()));
    return store;
  }

  realpath(path: string): string {
    const queue = parts(path);
    let resolved = "/";
    let hops = 0;
    while (queue.length > 0) {
      const piece = queue.shift()!;
      if (piece === "..") {
        resolved = parentOf(resolved);
        continue;
      }
      const next = join(resolved, piece);
      const node = this.nodes.get(next);
      if (!node) throw `Failed to resolve path: ${ENOENT}`;
      if (node.kind === "link") {
        if (++hops > 40) throw "Failed to resolve path: Too many levels of symbolic links";
        if (node.target.startsWith("/")) resolved = "/";
        queue.unshift(...parts(node.target));
        continue;
      }
      if (node.kind === "file" && queue.length > 0) throw `Failed to resolve path: Not a directory`;
      resolved = next;
    }
    return resolved;
  }

  private canonicalize(path: string, allowMissingLeaf: boolean): string {
    if (path.includes("\0")) throw "Failed to resolve path: Invalid argument";
    if (!path.startsWith("/")) throw "Absolute path required";
    if (!allowMissingLeaf) return this.realpath(path);
    const pieces = parts(path);
    if (pieces.length === 0) return this.realpath(path);
    const name = pieces[pieces.length - 1];
    const parent = `/${pieces.slice(0, -1).join("/")}`;
    let realParent: string | null = null;
    try {
      realParent = this.realpath(parent);
    } catch {
      realParent = null;
    }
    const node = realParent !== null && name !== ".." ? this.nodes.get(join(realParent, name)) : undefined;
    if (node?.kind === "link") throw "Output path may not be a symbolic link";
    if (node) return this.realpath(path);
    if (name === "..") return this.realpath(path);
    if (realParent === null) throw `Failed to resolve output directory: ${ENOENT}`;
    return join(realParent, name);
  }

  private validateGrant(path: string, expectFile: boolean): string {
    if (path.includes("\0")) throw "Failed to resolve path: Invalid argument";
    if (!path.startsWith("/")) throw "Absolute path required";
    const resolved = this.realpath(path);
    if (isProtectedPath(resolved, this.realpath(this.home))) throw "Access denied: protected or overly broad path";
    const node = this.nodes.get(resolved)!;
    if (expectFile && node.kind !== "file") throw "Selected path must be a regular file";
    if (!expectFile && node.kind !== "dir") throw "Folder grant path must be a directory";
    return resolved;
  }

  private allowed(path: string): boolean {
    return this.scope.some((entry) => {
      if (entry.kind === "file") return entry.path === path;
      if (path === entry.path) return true;
      if (!path.startsWith(`${entry.path}/`)) return false;
      return entry.recursive || !path.slice(entry.path.length + 1).includes("/");
    });
  }

  /** The scope check of the shell's file-system plugin, on the resolved path. */
  private scoped(path: string, allowMissing = false): string {
    let real: string;
    try {
      real = allowMissing ? this.canonicalize(path, true) : this.realpath(path);
    } catch {
      throw `forbidden path: ${path}`;
    }
    if (!this.allowed(real)) throw `forbidden path: ${path}`;
    return real;
  }

  command<C extends OwnCommand>(command: C, args: ForwardedArgs<C>): Promise<CommandResult<C>> {
    return this.reply<CommandResult<C>>(command, args);
  }

  private async reply<T>(command: string, args: Record<string, unknown>): Promise<T> {
    this.calls.push({ command, args });
    const text = (key: string) => String(args[key]);
    const override = this.commands[command];
    if (override) return override(args) as T;
    switch (command) {
      case "canonicalize_agent_path":
        return this.canonicalize(text("path"), args.allowMissingLeaf === true) as T;
      case "grant_folder_access": {
        const path = this.validateGrant(text("path"), false);
        this.scope.push({ path, kind: "folder", recursive: args.recursive === true });
        return path as T;
      }
      case "grant_file_access": {
        const path = this.validateGrant(text("path"), true);
        this.scope.push({ path, kind: "file", recursive: false });
        return path as T;
      }
      case "read_pdf": {
        const node = this.nodes.get(this.scoped(text("path")));
        return (node?.kind === "file" ? node.content : "") as T;
      }
      case "write_pdf": {
        const path = this.scoped(text("path"), true);
        this.nodes.set(path, { kind: "file", content: `%PDF ${text("content")}`, mode: 0o100644 });
        return `PDF written: ${path}` as T;
      }
      case "open_app":
        return `Launched ${text("name")}` as T;
      case "close_app":
        return `Closed ${text("name")}` as T;
      case "type_text":
        return `Typed ${[...text("text")].length} characters` as T;
    }
    if (command.startsWith("computer_")) throw `${command} is not available in this build yet`;
    if (command.startsWith("browser_")) return { success: true, command } as T;
    throw `Command ${command} not found`;
  }

  async stat(path: string): Promise<DesktopFileInfo> {
    const node = this.nodes.get(this.scoped(path))!;
    const size = node.kind === "file" ? (node.size ?? new TextEncoder().encode(node.content).length) : 4096;
    return {
      isFile: node.kind === "file",
      isDirectory: node.kind === "dir",
      isSymlink: false,
      size,
      mtime: new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6)),
      atime: new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 7)),
      birthtime: null,
      mode: node.kind === "file" ? node.mode : 0o40755,
    };
  }
  async statWithPath(path: string): Promise<{ info: DesktopFileInfo; path?: string }> {
    this.calls.push({ command: "stat_with_path", args: { path } });
    return { info: await this.stat(path), path: this.scoped(path) };
  }
  async readTextFile(path: string): Promise<string> {
    const node = this.nodes.get(this.scoped(path));
    if (node?.kind !== "file") throw `failed to read ${path}: Is a directory`;
    return node.content;
  }
  async writeTextFile(path: string, content: string): Promise<void> {
    const real = this.scoped(path, true);
    this.nodes.set(real, { kind: "file", content, mode: 0o100644 });
  }
  async readDir(path: string): Promise<DesktopDirEntry[]> {
    const real = this.scoped(path);
    const prefix = real === "/" ? "/" : `${real}/`;
    return [...this.nodes.entries()]
      .filter(([p]) => p.startsWith(prefix) && p !== real && !p.slice(prefix.length).includes("/"))
      .sort(([a], [b]) => (a < b ? -1 : 1))
      .map(([p, node]) => ({
        name: p.slice(prefix.length),
        isDirectory: node.kind === "dir",
        isFile: node.kind === "file",
        isSymlink: node.kind === "link",
      }));
  }
  async folder(kind: DesktopFolder): Promise<string> {
    const names: Record<DesktopFolder, string> = { home: "", desktop: "/Desktop", document: "/Documents", download: "/Downloads" };
    // The home folder with a trailing "/", as some resolvers answer it.
    return kind === "home" ? `${this.home}/` : `${this.home}${names[kind]}`;
  }
  async joinPath(dir: string, name: string): Promise<string> {
    return join(dir, name);
  }
  async openPath(path: string): Promise<void> {
    this.opened.push(path);
  }
  async openUrl(url: string): Promise<void> {
    this.openedUrls.push(url);
  }
  async readClipboard(): Promise<string> {
    return this.clipboard;
  }
  async writeClipboard(text: string): Promise<void> {
    this.clipboard = text;
  }
  async osInfo() {
    return { type: "linux", version: "6.1.0", arch: "x86_64" };
  }
  async loadStore(file: string): Promise<KeyValueStore> {
    const data = this.storeOf(file);
    return {
      get: async <T>(key: string) => data.get(key) as T | undefined,
      set: async (key: string, value: unknown) => {
        data.set(key, value);
      },
    };
  }
}
