// What a page keeps survives a restart: local storage lives in the application data directory.
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { alive, appPidOf, startApp, waitFor } from "./lib/webdriver.mjs";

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
});
