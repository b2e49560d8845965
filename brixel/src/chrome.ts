// Finding the browser: an explicit path, the one recorded by `install`, or the usual places.
import * as fs from "node:fs";
import * as path from "node:path";
import { configFile, type Env } from "./paths.js";
import { err, ok, type Result } from "./result.js";

export const CHROME_ENV = "BRIXEL_CHROME_PATH";
const CANDIDATES = ["/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome-stable", "/usr/bin/google-chrome"];

export const MISSING_TEXT =
  'chrome not found: no Chromium or Chrome executable is available. Run "brixel install" after installing one ' +
  `(Debian: "apt-get install chromium"), or set ${CHROME_ENV} to its path.`;

function executable(p: string): boolean {
  try {
    fs.accessSync(p, fs.constants.X_OK);
    return fs.statSync(p).isFile();
  } catch {
    return false;
  }
}

function recorded(env: Env): string | null {
  try {
    const cfg = JSON.parse(fs.readFileSync(configFile(env), "utf8")) as { chromePath?: unknown };
    return typeof cfg.chromePath === "string" ? cfg.chromePath : null;
  } catch {
    return null;
  }
}

/** The browser to drive, or null. An explicit path that does not work is not replaced by a guess. */
export function findChrome(env: Env): string | null {
  const explicit = env[CHROME_ENV];
  if (explicit) return path.isAbsolute(explicit) && executable(explicit) ? explicit : null;
  const rec = recorded(env);
  if (rec && executable(rec)) return rec;
  return CANDIDATES.find(executable) ?? null;
}

/** `install` never downloads: it finds a browser and records its path for later runs. */
export function install(env: Env): Result<{ path: string; recorded: string }> {
  const explicit = env[CHROME_ENV];
  const found = explicit ? (path.isAbsolute(explicit) && executable(explicit) ? explicit : null) : (CANDIDATES.find(executable) ?? null);
  if (!found) {
    return err(
      'chrome not found: brixel does not download browsers. Install Chromium with "apt-get install chromium" ' +
        `(or Google Chrome), or set ${CHROME_ENV} to an executable, then run "brixel install" again.`,
    );
  }
  const file = configFile(env);
  try {
    fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
    const tmp = `${file}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, JSON.stringify({ chromePath: found }) + "\n", { mode: 0o600 });
    fs.renameSync(tmp, file);
  } catch (e) {
    return err(`found ${found} but could not record it: ${(e as Error).message}`);
  }
  return ok({ path: found, recorded: file });
}
