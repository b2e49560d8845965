// What a page keeps survives a restart: local storage lives in the application data directory.
import assert from "node:assert/strict";
import { chmodSync, existsSync, lstatSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { alive, appPidOf, startApp, waitFor } from "./lib/webdriver.mjs";

// Every folder and file below `root`, links left out (they are not followed).
function walk(root, out = []) {
  for (const name of readdirSync(root)) {
    const path = join(root, name);
    const info = lstatSync(path);
    if (info.isSymbolicLink()) continue;
    out.push({ path, info });
    if (info.isDirectory()) walk(path, out);
  }
  return out;
}

// The application's own folders: the one in the data folder that holds the web view's storage,
// and the same name in the cache, config and state folders.
function appFolders() {
  const data = process.env.XDG_DATA_HOME;
  const [id] = readdirSync(data).filter((d) => existsSync(join(data, d, "webview")));
  const home = process.env.HOME;
  const bases = [data, process.env.XDG_CACHE_HOME, process.env.XDG_CONFIG_HOME, join(home, ".local", "state")];
  return bases.map((base) => join(base, id)).filter((dir) => existsSync(dir));
}

function assertPrivate(folders) {
  for (const folder of folders) {
    for (const { path, info } of [{ path: folder, info: lstatSync(folder) }, ...walk(folder)]) {
      const mode = info.mode & 0o777;
      if (info.isDirectory()) assert.equal(mode, 0o700, `${path} is ${mode.toString(8)}`);
      else assert.equal(mode & 0o077, 0, `${path} is ${mode.toString(8)}`);
    }
  }
}

async function run(fn) {
  const { driver, session } = await startApp();
  try {
    const app = appPidOf(driver);
    const result = await fn(session);
    await session.closeWindow().catch(() => {});
    await waitFor(() => !alive(app), "the app to exit");
    return result;
  } finally {
    await session.end();
    await driver.stop();
  }
}

describe("a restart", () => {
  it("keeps the page's local storage", async () => {
    await run((s) => s.execute(`localStorage.setItem("ulmio:e2e-restart", "kept"); return true;`));
    const value = await run((s) => s.execute(`return localStorage.getItem("ulmio:e2e-restart");`));
    assert.equal(value, "kept");
    const data = process.env.XDG_DATA_HOME;
    const dirs = readdirSync(data).filter((d) => existsSync(join(data, d, "webview")));
    assert.equal(dirs.length, 1, "the web view's data sits in the application data directory");
  });

  it("leaves the application's folders private, also over an older install that left them open", async () => {
    await run((s) => s.execute(`localStorage.setItem("ulmio:e2e-private", "x"); return true;`));
    const folders = appFolders();
    assert.ok(folders.length >= 2, `data and cache folders: ${folders.join(", ")}`);
    assertPrivate(folders);
    for (const folder of folders) {
      for (const { path, info } of [{ path: folder, info: lstatSync(folder) }, ...walk(folder)]) {
        chmodSync(path, info.isDirectory() ? 0o755 : 0o644);
      }
    }
    await run((s) => s.execute(`return localStorage.getItem("ulmio:e2e-private");`));
    assertPrivate(appFolders());
  });
});
