// The local desktop methods: files inside the user's grants, PDFs, applications, URLs, typing,
// the clipboard and facts about the system. Every path goes through `resolveGrantedPath` first.
import { requestApproval } from "./approvals";
import { desktop } from "./desktop-port";
import { DENIED_BY_USER, method, shownText, textField, withApproval, type DesktopMethod, type Payload } from "./method-kit";
import {
  canonicalizeAgentPath,
  checkFolderGrant,
  getAgentUser,
  grantFolderAccess,
  isCoveredByFolderGrant,
  loadPersistedFolders,
  normalizeAgentPath,
  persistFolderGrant,
  resolveGrantedPath,
  statGrantedPath,
} from "./path-policy";
import { rpcError } from "./rpc-error";

export const TEXT_ANSWER_LIMIT = 13_000;
export const MAX_TEXT_FILE_BYTES = 2 * 1024 * 1024;
export const MAX_TYPED_TEXT = 5_000;
const SEARCH_MAX_DEPTH = 10;
const SEARCH_MAX_MATCHES = 100;

function cutText(text: string): { content: string; truncated: boolean } {
  const truncated = text.length > TEXT_ANSWER_LIMIT;
  return { content: truncated ? text.slice(0, TEXT_ANSWER_LIMIT) : text, truncated };
}

function checkAppName(name: string): void {
  if (!/^[A-Za-z0-9_\s.-]+$/.test(name)) throw rpcError(`Invalid application name: "${name}"`);
}

const isoOrNull = (date: Date | null) => (date === null ? null : date.toISOString());

const stripTrailingSlash = (path: string) => (path.length > 1 && path.endsWith("/") ? path.slice(0, -1) : path);

/**
 * Opening a program or a desktop entry with its "default application" starts it: that would let
 * the agent run code without the user's yes, so such files are not opened.
 */
function isLaunchable(path: string, mode: number, isFile: boolean): boolean {
  if (path.toLowerCase().endsWith(".desktop")) return true;
  return isFile && (mode & 0o111) !== 0;
}

async function grantAccess(payload: Payload, signal?: AbortSignal): Promise<object> {
  const given = textField(payload, "path");
  const normalized = normalizeAgentPath(given);
  if (isCoveredByFolderGrant(normalized)) {
    return { message: `Access already granted to ${normalized}`, path: normalized };
  }
  // A stored folder is granted again without a question only while it is still the folder that
  // was chosen; one that has since become a link (its canonical form changed) is asked about anew.
  if ((await loadPersistedFolders()).includes(normalized) && (await canonicalizeAgentPath(normalized, false)) === normalized) {
    const canonical = await grantFolderAccess(normalized, true, normalized);
    return { message: `Access restored for ${canonical}`, path: canonical };
  }
  // A folder that would be refused anyway is refused before the user is asked, so the user
  // never decides something the app will not do.
  await checkFolderGrant(normalized);
  const reason = typeof payload.reason === "string" && payload.reason !== "" ? payload.reason : "not specified";
  const allowed = await requestApproval("fs:grantAccess", "Grant folder access", `Folder: ${given}\nReason: ${reason}`, undefined, signal);
  if (!allowed || signal?.aborted) throw rpcError(DENIED_BY_USER);
  const user = getAgentUser();
  if (user === null) throw rpcError("Sign in before granting folder access");
  const canonical = await grantFolderAccess(normalized, true);
  if (getAgentUser() !== user) throw rpcError("The signed-in user changed while granting folder access");
  await persistFolderGrant(canonical, user);
  return { message: `Access granted to ${canonical}`, path: canonical };
}

async function readText(payload: Payload): Promise<object> {
  const { path, info } = await statGrantedPath(textField(payload, "path"));
  if (!info.isFile) throw rpcError("The selected path is not a regular file");
  if (info.size > MAX_TEXT_FILE_BYTES) throw rpcError("Text file is too large to read safely (maximum 2 MB)");
  return cutText(await desktop().readTextFile(path));
}

async function search(payload: Payload): Promise<object> {
  const root = await resolveGrantedPath(textField(payload, "path"));
  const pattern = textField(payload, "pattern").toLowerCase();
  const matches: string[] = [];
  const walk = async (folder: string, depth: number): Promise<void> => {
    if (depth > SEARCH_MAX_DEPTH || matches.length >= SEARCH_MAX_MATCHES) return;
    let entries;
    try {
      entries = await desktop().readDir(folder);
    } catch {
      return;
    }
    for (const entry of entries) {
      if (entry.isSymlink) continue;
      try {
        const joined = await desktop().joinPath(folder, entry.name);
        if (entry.name.toLowerCase().includes(pattern)) matches.push(joined);
        if (entry.isDirectory && matches.length < SEARCH_MAX_MATCHES) await walk(joined, depth + 1);
      } catch {
        // One unreadable entry does not end the search.
      }
    }
  };
  await walk(root, 0);
  return { matches };
}

/** The 17 local methods, in table order. */
export function localMethods(): [string, DesktopMethod][] {
  return [
    ["fs:grantAccess", method((p, { signal }) => grantAccess(p, signal))],
    ["fs:read", method(readText)],
    [
      "fs:write",
      withApproval(
        "fs:write",
        "Write file",
        (p) => `Write to: ${shownText(p.path)}\nContent length: ${shownText(p.content).length} chars`,
        async (p) => {
          const path = await resolveGrantedPath(textField(p, "path"), true);
          await desktop().writeTextFile(path, textField(p, "content"));
          return { message: `File written: ${path}` };
        },
      ),
    ],
    [
      "fs:readPdf",
      method(async (p) => {
        const path = await resolveGrantedPath(textField(p, "path"));
        return cutText(await desktop().command("read_pdf", { path }));
      }),
    ],
    [
      "fs:writePdf",
      withApproval(
        "fs:writePdf",
        "Write PDF file",
        (p) => `Write PDF: ${shownText(p.path)}\nContent length: ${shownText(p.content).length} chars`,
        async (p) => {
          const path = await resolveGrantedPath(textField(p, "path"), true);
          // Only an absent or empty format means the default; anything else goes to the
          // command as given, which refuses a format that is not text with its argument error.
          const format = p.format === undefined || p.format === "" ? "markdown" : p.format;
          const message = await desktop().command("write_pdf", { path, content: textField(p, "content"), format });
          return { message };
        },
      ),
    ],
    [
      "fs:list",
      method(async (p) => {
        const path = await resolveGrantedPath(textField(p, "path"));
        const entries = await desktop().readDir(path);
        return { entries: entries.map((e) => (e.isDirectory ? `${e.name}/` : e.name)) };
      }),
    ],
    ["fs:search", method(search)],
    [
      "fs:info",
      method(async (p) => {
        const { info } = await statGrantedPath(textField(p, "path"));
        return {
          size: info.size,
          isDirectory: info.isDirectory,
          isFile: info.isFile,
          lastModified: isoOrNull(info.mtime),
          lastAccessed: isoOrNull(info.atime),
          created: isoOrNull(info.birthtime),
        };
      }),
    ],
    [
      "os:openApp",
      method(async (p) => {
        const name = textField(p, "name");
        checkAppName(name);
        await desktop().command("open_app", { name });
        return { message: `Opened ${name}` };
      }),
    ],
    [
      "os:closeApp",
      withApproval(
        "os:closeApp",
        "Close application",
        (p) => `Quit ${shownText(p.name)}. Unsaved work in the app may be affected.`,
        async (p) => {
          const name = textField(p, "name");
          checkAppName(name);
          await desktop().command("close_app", { name });
          return { message: `Closed ${name}` };
        },
      ),
    ],
    [
      "os:openUrl",
      method(async (p) => {
        const url = textField(p, "url");
        if (!/^https?:\/\//i.test(url)) throw rpcError(`Only http/https URLs are allowed, got: "${url}"`);
        await desktop().openUrl(url);
        return { message: `Opened ${url}` };
      }),
    ],
    [
      "os:typeText",
      withApproval(
        "os:typeText",
        "Type text at cursor",
        (p) => `Type ${shownText(p.text).length} characters at the current cursor`,
        async (p) => {
          const text = textField(p, "text");
          if (text.length > MAX_TYPED_TEXT) throw rpcError(`Text too long: ${text.length} chars (max ${MAX_TYPED_TEXT})`);
          return { message: await desktop().command("type_text", { text }) };
        },
      ),
    ],
    [
      "clipboard:read",
      withApproval(
        "clipboard:read",
        "Read clipboard",
        () => "Read current clipboard contents",
        async () => ({ content: (await desktop().readClipboard()).slice(0, TEXT_ANSWER_LIMIT) }),
      ),
    ],
    [
      "clipboard:write",
      withApproval(
        "clipboard:write",
        "Write to clipboard",
        (p) => {
          const text = shownText(p.text);
          return `Text: ${text.slice(0, 200)}${text.length > 200 ? "..." : ""}`;
        },
        async (p) => {
          await desktop().writeClipboard(textField(p, "text"));
          return { message: "Copied to clipboard" };
        },
      ),
    ],
    [
      "fs:openFile",
      method(async (p) => {
        const given = textField(p, "path");
        const { path, info } = await statGrantedPath(given);
        if (isLaunchable(path, info.mode, info.isFile)) {
          throw rpcError(`Access denied: "${given}" is a program or desktop entry and is not opened`);
        }
        await desktop().openPath(path);
        return { message: `Opened ${path}` };
      }),
    ],
    [
      "os:info",
      method(async () => {
        const port = desktop();
        const [os, home, desktopFolder, documents, downloads] = await Promise.all([
          port.osInfo(),
          port.folder("home"),
          port.folder("desktop"),
          port.folder("document"),
          port.folder("download"),
        ]);
        return {
          type: os.type,
          version: os.version,
          arch: os.arch,
          paths: {
            home: stripTrailingSlash(home),
            desktop: stripTrailingSlash(desktopFolder),
            documents: stripTrailingSlash(documents),
            downloads: stripTrailingSlash(downloads),
          },
        };
      }),
    ],
    ["fs:getPersistedFolders", method(async () => ({ folders: await loadPersistedFolders() }))],
  ];
}
