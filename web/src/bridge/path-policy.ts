// The page's half of the rule that no path from the agent is trusted as text: the signed-in
// user's grants (this session's, and the persisted ones in "agent-settings.json"), text
// normalisation, the protected locations, and the use check that every file method passes.
import { desktop, type DesktopFileInfo, type KeyValueStore } from "./desktop-port";
import { rpcError } from "./rpc-error";

// The native grant commands hold the same lists; tests/fixtures/protected_paths.json is checked
// against both, so the two sides cannot drift apart.

/** Refused only as the path itself. */
export const PROTECTED_EXACT: readonly string[] = ["/", "/Users", "/Volumes", "/home", "/media", "/mnt"];
/** Refused with everything below them ("/root" only when it is not the home folder). */
export const PROTECTED_ROOTS: readonly string[] = [
  "/etc",
  "/var",
  "/tmp",
  "/usr",
  "/bin",
  "/sbin",
  "/System",
  "/Library",
  "/Applications",
  "/private",
  "/proc",
  "/sys",
  "/dev",
  "/boot",
  "/run",
  "/lib",
  "/lib32",
  "/lib64",
  "/opt",
  "/srv",
  "/snap",
  "/root",
];
/** Entries of the home folder refused with everything below them. */
export const PROTECTED_HOME_ENTRIES: readonly string[] = [
  ".ssh",
  ".gnupg",
  ".aws",
  ".azure",
  ".kube",
  ".config",
  ".local",
  ".git",
  ".docker",
  ".env",
  ".netrc",
  ".npmrc",
  ".pypirc",
  ".git-credentials",
  "Library",
  ".Trash",
];

export const AGENT_SETTINGS_FILE = "agent-settings.json";
const folderKey = (userId: string) => `grantedFolders:${userId}`;
const fileKey = (userId: string) => `grantedFiles:${userId}`;

let agentUserId: string | null = null;
let sessionFolders = new Set<string>();
let sessionFiles = new Set<string>();
let homeFolder: Promise<string> | null = null;
let settingsStore: Promise<KeyValueStore> | null = null;
// Read-modify-write of a user's lists one at a time, so two grants never drop each other.
let storeChain: Promise<unknown> = Promise.resolve();
// The stored lists as this page last read or wrote them, by key. Every write of the settings
// file goes through this module (no other page or native code writes it), so the restore before
// each request needs no round trip to the desktop side. Only the lists are kept: every entry and
// every path the agent gives is still canonicalised by the native side when it is used.
let knownLists = new Map<string, readonly string[]>();
// Moves on at every write: a read that was under way meanwhile may hold the old list.
let listWrites = 0;

// Views of the user's folder grants (the settings' list) hear of every change.
const folderListeners = new Set<() => void>();

export function subscribeFolderGrants(listener: () => void): () => void {
  folderListeners.add(listener);
  return () => folderListeners.delete(listener);
}

function folderGrantsChanged(): void {
  for (const listener of folderListeners) listener();
}

export function setAgentUser(userId: string | null | undefined): void {
  const trimmed = (userId ?? "").trim();
  const next = trimmed === "" ? null : trimmed;
  if (next === agentUserId) return;
  agentUserId = next;
  sessionFolders = new Set();
  sessionFiles = new Set();
  folderGrantsChanged();
}

export function getAgentUser(): string | null {
  return agentUserId;
}

/** Forgets every grant, the user and the cached home folder and store (tests). */
export function resetPathPolicy(): void {
  agentUserId = null;
  sessionFolders = new Set();
  sessionFiles = new Set();
  homeFolder = null;
  settingsStore = null;
  storeChain = Promise.resolve();
  knownLists = new Map();
  listWrites += 1;
}

export function sessionGrants(): { folders: string[]; files: string[] } {
  return { folders: [...sessionFolders], files: [...sessionFiles] };
}

// The home folder resolved by the native side, as the native grant check resolves it: "/u//"
// is "/u", and a linked home is where the link leads.
function homeDir(): Promise<string> {
  homeFolder ??= desktop()
    .folder("home")
    .then((home) => canonicalizeAgentPath(home, false))
    .catch((error: unknown) => {
      homeFolder = null;
      throw error;
    });
  return homeFolder;
}

function store(): Promise<KeyValueStore> {
  settingsStore ??= desktop()
    .loadStore(AGENT_SETTINGS_FILE)
    .catch((error: unknown) => {
      settingsStore = null;
      throw error;
    });
  return settingsStore;
}

export function normalizeAgentPath(path: string): string {
  const kept: string[] = [];
  for (const piece of path.split("/")) {
    if (piece === "" || piece === ".") continue;
    if (piece === "..") kept.pop();
    else kept.push(piece);
  }
  return (path.startsWith("/") ? "/" : "") + kept.join("/");
}

function sameOrBelow(path: string, base: string): boolean {
  if (path === base) return true;
  if (base === "/") return path.startsWith("/");
  return path.startsWith(`${base}/`);
}

/** One of the listed locations itself (not a place below one). */
function isProtectedLocation(path: string): boolean {
  return PROTECTED_EXACT.includes(path) || PROTECTED_ROOTS.includes(path);
}

/**
 * Canonical path and canonical home: protected or overly broad. Inside the home the home rules
 * decide (an image-based system keeps it at /var/home/<user>), unless the home is itself a
 * listed location.
 */
export function isProtectedPath(path: string, home: string): boolean {
  if (path === home) return true;
  const homeBase = home.endsWith("/") ? home : `${home}/`;
  if (sameOrBelow(path, home) && !isProtectedLocation(home)) {
    return PROTECTED_HOME_ENTRIES.some((entry) => sameOrBelow(path, homeBase + entry));
  }
  if (PROTECTED_EXACT.includes(path)) return true;
  const homeInRoot = sameOrBelow(home, "/root");
  for (const root of PROTECTED_ROOTS) {
    if (root === "/root" && homeInRoot) continue;
    if (sameOrBelow(path, root)) return true;
  }
  return PROTECTED_HOME_ENTRIES.some((entry) => sameOrBelow(path, homeBase + entry));
}

export function isCoveredByFolderGrant(path: string): boolean {
  for (const folder of sessionFolders) {
    if (sameOrBelow(path, folder)) return true;
  }
  return false;
}

export function isGrantedPath(path: string): boolean {
  return sessionFiles.has(path) || isCoveredByFolderGrant(path);
}

export function canonicalizeAgentPath(path: string, allowMissingLeaf = false): Promise<string> {
  return desktop().command("canonicalize_agent_path", { path, allowMissingLeaf });
}

// A NUL ends a name for the system: refused before any clean-up, which could otherwise drop the
// segment that holds it ("/\0x/../.envrc" would become "/.envrc"), as the native side refuses it.
function refuseNul(path: string): void {
  if (path.includes("\0")) throw rpcError("Access denied: invalid path");
}

/** The use check before any file method touches `path`: the canonical path inside a grant. */
export async function resolveGrantedPath(path: string, allowMissingLeaf = false): Promise<string> {
  refuseNul(path);
  const normalized = normalizeAgentPath(path);
  if (!normalized.startsWith("/")) {
    throw rpcError("Absolute path required. Request folder access first, then use the full path.");
  }
  if (!isGrantedPath(normalized)) {
    throw rpcError(`Access denied: "${path}" is not in any granted folder. Ask for access to its folder first.`);
  }
  const canonical = await canonicalizeAgentPath(normalized, allowMissingLeaf);
  if (!isGrantedPath(canonical)) {
    throw rpcError(`Access denied: "${path}" resolves outside the granted folder.`);
  }
  return canonical;
}

/**
 * The use check and the stat of a method that needs a file's information, usually in one round
 * trip: the stat answers with the path it resolved, which is then checked like the canonical
 * path. When that fails in any way (refused, missing, no path given) the check and the stat run
 * one after the other as for every other method, so a refusal and its text are the same.
 */
export async function statGrantedPath(path: string): Promise<{ path: string; info: DesktopFileInfo }> {
  refuseNul(path);
  const normalized = normalizeAgentPath(path);
  if (normalized.startsWith("/") && isGrantedPath(normalized)) {
    const answer = await desktop()
      .statWithPath(normalized)
      .catch(() => null);
    if (answer?.path !== undefined && isGrantedPath(answer.path)) return { path: answer.path, info: answer.info };
  }
  const canonical = await resolveGrantedPath(path);
  return { path: canonical, info: await desktop().stat(canonical) };
}

const protectedError = (path: string) => rpcError(`Access denied: "${path}" is a protected system path`);

export async function grantFileAccess(path: string): Promise<string> {
  refuseNul(path);
  const normalized = normalizeAgentPath(path);
  const user = agentUserId;
  if (user === null) throw rpcError("Sign in before granting file access");
  if (!normalized.startsWith("/")) throw rpcError("Absolute path required for file access");
  const canonical = await canonicalizeAgentPath(normalized, false);
  const home = await homeDir();
  if (isProtectedPath(canonical, home)) throw protectedError(path);
  const granted = sessionFiles.has(canonical) ? canonical : await desktop().command("grant_file_access", { path: canonical });
  const userChanged = () => rpcError("The signed-in user changed while granting file access");
  if (agentUserId !== user) throw userChanged();
  if (isProtectedPath(granted, home)) {
    throw rpcError(`Access denied: "${path}" resolved to a protected system path`);
  }
  await persistFileGrant(granted, user);
  if (agentUserId !== user) throw userChanged();
  sessionFiles.add(granted);
  return granted;
}

/**
 * Judges a folder the agent asks for, before anyone is asked: the canonical folder when a grant
 * of it could succeed, else the refusal that the grant itself would raise.
 */
export async function checkFolderGrant(path: string): Promise<string> {
  refuseNul(path);
  const normalized = normalizeAgentPath(path);
  if (!normalized.startsWith("/")) throw rpcError("Absolute path required for folder access");
  if (agentUserId === null) throw rpcError("Sign in before granting folder access");
  const canonical = await canonicalizeAgentPath(normalized, false);
  if (isProtectedPath(canonical, await homeDir())) throw protectedError(path);
  return canonical;
}

export const storedGrantChanged = (path: string) => `Access denied: "${path}" is no longer the folder that was granted`;

/**
 * `stored`: the canonical path under which the folder was granted before. Such a grant is trusted
 * again only while the folder's canonical form is unchanged: a folder that has since been replaced
 * by a link would otherwise grant the link's target, which the user never chose.
 */
export async function grantFolderAccess(path: string, recursive: boolean, stored?: string): Promise<string> {
  const user = agentUserId;
  const canonical = await checkFolderGrant(path);
  if (stored !== undefined && canonical !== stored) throw rpcError(storedGrantChanged(path));
  if (!isCoveredByFolderGrant(canonical)) {
    const granted = await desktop().command("grant_folder_access", { path: canonical, recursive });
    if (stored !== undefined && granted !== stored) throw rpcError(storedGrantChanged(path));
  }
  if (agentUserId !== user) throw rpcError("The signed-in user changed while granting folder access");
  sessionFolders.add(canonical);
  return canonical;
}

const pathsOf = (list: unknown): string[] => (Array.isArray(list) ? list.filter((p): p is string => typeof p === "string") : []);

/** Writes the list under `key` as `change` makes it from the stored one, one write at a time. */
function changeList(key: string, change: (paths: string[]) => string[] | null): Promise<void> {
  const step = storeChain.then(async () => {
    listWrites += 1;
    knownLists.delete(key);
    const settings = await store();
    const paths = pathsOf(await settings.get<unknown>(key));
    const changed = change(paths);
    if (changed !== null) await settings.set(key, changed);
    listWrites += 1;
    knownLists.set(key, changed ?? paths);
  });
  storeChain = step.catch(() => {});
  return step;
}

function appendToList(key: string, path: string): Promise<void> {
  return changeList(key, (paths) => (paths.includes(path) ? null : [...paths, path]));
}

export async function persistFolderGrant(path: string, userId: string | null = agentUserId): Promise<void> {
  if (userId === null) throw rpcError("Sign in before granting folder access");
  await appendToList(folderKey(userId), path);
  folderGrantsChanged();
}

/**
 * The user's own grant, typed in the settings: no question is asked, since the user chose it.
 * A leading "~" stands for the home folder.
 */
export async function grantFolderForUser(path: string): Promise<string> {
  const user = agentUserId;
  const trimmed = path.trim();
  const expanded = trimmed === "~" || trimmed.startsWith("~/") ? (await homeDir()) + trimmed.slice(1) : trimmed;
  const canonical = await grantFolderAccess(expanded, true);
  await persistFolderGrant(canonical, user);
  return canonical;
}

/**
 * Takes a folder grant away from the agent: from this session and from the user's stored list,
 * so it is neither used now nor restored at the next start.
 */
export async function revokeFolderGrant(path: string, userId: string | null = agentUserId): Promise<void> {
  if (userId === null) return;
  if (userId === agentUserId) sessionFolders.delete(path);
  await changeList(folderKey(userId), (paths) => (paths.includes(path) ? paths.filter((p) => p !== path) : null));
  folderGrantsChanged();
}

export async function persistFileGrant(path: string, userId: string | null = agentUserId): Promise<void> {
  if (userId === null) throw rpcError("Sign in before granting file access");
  await appendToList(fileKey(userId), path);
}

async function loadList(key: string): Promise<string[]> {
  await storeChain;
  const known = knownLists.get(key);
  if (known) return [...known];
  const writes = listWrites;
  const paths = pathsOf(await (await store()).get<unknown>(key));
  if (writes === listWrites) knownLists.set(key, paths);
  return [...paths];
}

export async function loadPersistedFolders(userId: string | null = agentUserId): Promise<string[]> {
  return userId === null ? [] : loadList(folderKey(userId));
}

export async function loadPersistedFiles(userId: string | null = agentUserId): Promise<string[]> {
  return userId === null ? [] : loadList(fileKey(userId));
}

/**
 * Grants again what the signed-in user granted in earlier runs. An entry is restored only when
 * its canonical form is still the one that was stored: a folder that has since been replaced by
 * a link would otherwise grant the link's target, which the user never chose.
 */
export async function restorePersistedGrants(): Promise<void> {
  const user = agentUserId;
  if (user === null) return;
  // This runs before every request: the lists are known after the first read and the home folder
  // is kept, so usually nothing here asks the desktop side; otherwise all three at once.
  const [folders, files, home] = await Promise.all([loadPersistedFolders(user), loadPersistedFiles(user), homeDir()]);
  for (const folder of folders) {
    if (agentUserId !== user) return;
    try {
      refuseNul(folder);
      const normalized = normalizeAgentPath(folder);
      // Only an unchanged canonical form is restored, so a covered entry needs no native call.
      if (!normalized.startsWith("/") || isCoveredByFolderGrant(normalized)) continue;
      const canonical = await canonicalizeAgentPath(normalized, false);
      if (canonical !== normalized) continue;
      if (isProtectedPath(canonical, home)) continue;
      const granted = await desktop().command("grant_folder_access", { path: canonical, recursive: true });
      if (agentUserId !== user) return;
      if (granted !== canonical) continue;
      sessionFolders.add(canonical);
    } catch {
      // A vanished or refused folder must not block the others.
    }
  }
  for (const file of files) {
    if (agentUserId !== user) return;
    try {
      refuseNul(file);
      const normalized = normalizeAgentPath(file);
      if (!normalized.startsWith("/") || sessionFiles.has(normalized)) continue;
      const canonical = await canonicalizeAgentPath(normalized, false);
      if (canonical !== normalized) continue;
      if (isProtectedPath(canonical, home)) continue;
      const granted = await desktop().command("grant_file_access", { path: canonical });
      if (agentUserId !== user) return;
      if (granted !== canonical || isProtectedPath(granted, home)) continue;
      sessionFiles.add(granted);
    } catch {
      // As above: skip this file only.
    }
  }
}
