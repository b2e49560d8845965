// Where a session keeps its socket, lock and log, and where profiles live by default.
import { createHash } from "node:crypto";
import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { err, ok, type Result } from "./result.js";

export interface SessionPaths {
  session: string;
  profile: string;
  dir: string;
  socket: string;
  lock: string;
  log: string;
}

const SESSION_NAME = /^[A-Za-z0-9._-]{1,64}$/;

export function validSessionName(name: string): boolean {
  return SESSION_NAME.test(name) && name !== "." && name !== "..";
}

/** The environment variables a run was started with (its own, or those a front forwarded). */
export type Env = Readonly<Record<string, string | undefined>>;

function home(env: Env): string {
  return env.HOME || os.homedir();
}

export function defaultProfile(session: string, env: Env): string {
  const data = env.XDG_DATA_HOME || path.join(home(env), ".local", "share");
  return path.join(data, "brixel", "profiles", session);
}

export function configFile(env: Env): string {
  const cfg = env.XDG_CONFIG_HOME || path.join(home(env), ".config");
  return path.join(cfg, "brixel", "config.json");
}

/**
 * A directory that only the current user can enter. An existing one must belong to us and is
 * narrowed to 0700; one owned by someone else (a planted directory in /tmp) is refused.
 */
export function privateDir(dir: string): Result<string> {
  try {
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    const st = fs.lstatSync(dir);
    if (!st.isDirectory()) return err(`${dir} is not a directory`);
    const uid = process.getuid?.();
    if (uid !== undefined && st.uid !== uid) return err(`${dir} belongs to another user`);
    if ((st.mode & 0o077) !== 0) fs.chmodSync(dir, 0o700);
    return ok(dir);
  } catch (e) {
    return err(`cannot prepare ${dir}: ${(e as Error).message}`);
  }
}

/** What os.tmpdir() answers, read from the given environment. */
function tmpDir(env: Env): string {
  const dir = env.TMPDIR || env.TMP || env.TEMP || "/tmp";
  return dir.length > 1 && dir.endsWith("/") ? dir.slice(0, -1) : dir;
}

/** Creates the profile directory (0700) before a browser starts with it. */
export function ensureProfileDir(profile: string): Result<void> {
  try {
    fs.mkdirSync(profile, { recursive: true, mode: 0o700 });
    return ok(undefined);
  } catch (e) {
    return err(`cannot create profile directory: ${(e as Error).message}`);
  }
}

function runtimeRoot(env: Env): string {
  const xdg = env.XDG_RUNTIME_DIR;
  if (xdg && path.isAbsolute(xdg)) return path.join(xdg, "brixel");
  return path.join(tmpDir(env), `brixel-${process.getuid?.() ?? "user"}`);
}

/** The real path of `dir`: its longest existing ancestor resolved, the missing rest as given. */
function realPathOfMaybeMissing(dir: string): string {
  const missing: string[] = [];
  let existing = dir;
  for (;;) {
    try {
      return path.join(fs.realpathSync(existing), ...missing.reverse());
    } catch {
      const parent = path.dirname(existing);
      if (parent === existing) return dir;
      missing.push(path.basename(existing));
      existing = parent;
    }
  }
}

/**
 * Resolves the profile directory and the session's private runtime files, for a run with the
 * given environment and working directory. The profile directory itself is created only when a
 * browser is started (ensureProfileDir), so a run that fails earlier leaves nothing behind.
 */
export function sessionPaths(session: string, profileOpt: string | null, env: Env, cwd: () => string): Result<SessionPaths> {
  const given = profileOpt ?? defaultProfile(session, env);
  const profileDir = path.isAbsolute(given) ? path.resolve(given) : path.resolve(cwd(), given);
  const profile = realPathOfMaybeMissing(profileDir);
  const dir = privateDir(runtimeRoot(env));
  if (!dir.ok) return dir;
  // Socket paths are limited to about 100 bytes, so the key is a short hash.
  const key = createHash("sha256").update(`${session}\0${profile}`).digest("hex").slice(0, 20);
  const base = path.join(dir.value, key);
  return ok({ session, profile, dir: dir.value, socket: `${base}.sock`, lock: `${base}.lock`, log: `${base}.log` });
}
