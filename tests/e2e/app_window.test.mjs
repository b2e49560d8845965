// The real application under Xvfb: its main window, its page policy, the IPC round trip and a
// clean exit when the window closes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { alive, appPidOf, descendantsOf, startApp, waitFor } from "./lib/webdriver.mjs";

describe("ulmio-app main window", () => {
  let driver;
  let session;
  before(async () => {
    ({ driver, session } = await startApp());
  });
  after(async () => {
    await session?.end();
    await driver?.stop();
  });

  it("opens main at 640 x 900 titled Ulmio", async () => {
    // The page's own document title may differ; the window is titled by the configuration.
    assert.equal(typeof (await session.title()), "string");
    const size = await session.executeAsync("return [window.innerWidth, window.innerHeight];");
    assert.deepEqual(size, [640, 900]);
    const label = await session.execute("return window.__ULMIO_SHELL_WINDOW__.label");
    assert.equal(label, "main");
    // The X window's own name (the title bar hides it, the window keeps it).
    const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
    assert.match(tree, /"Ulmio": \("ulmio-app"/);
  });

  it("serves index.html with the policy and scripts without one", async () => {
    const headers = await session.executeAsync(`
      const page = await fetch("customprotocol://localhost/index.html");
      const src = document.querySelector("script[src]").src;
      const script = await fetch(src);
      return { page: page.headers.get("Content-Security-Policy"), script: script.headers.get("Content-Security-Policy"),
               type: script.headers.get("Content-Type"), route: (await fetch("customprotocol://localhost/settings")).status,
               missing: (await fetch("customprotocol://localhost/nope.js")).status };`);
    assert.match(headers.page, /^default-src 'self' customprotocol: asset:; /);
    assert.match(headers.page, /; connect-src [^;]*ipc:/);
    assert.equal(headers.script, null);
    assert.match(headers.type, /^text\/javascript/);
    assert.equal(headers.route, 200);
    assert.equal(headers.missing, 404);
  });

  it("answers an own command and its exact argument error", async () => {
    const dir = process.env.ULMIO_E2E_DIR;
    const ok = await session.invoke("canonicalize_agent_path", { path: `${dir}/./not-yet`, allowMissingLeaf: true });
    assert.deepEqual(ok, { ok: true, status: 200, value: `${dir}/not-yet` });
    const bad = await session.invoke("grant_folder_access", { path: "/x", recursive: "true" });
    assert.deepEqual(bad.ok, false);
    assert.match(bad.value, /^invalid args `recursive` for command `grant_folder_access`: invalid type: /);
    const missing = await session.invoke("canonicalize_agent_path", { path: "/x" });
    assert.deepEqual(missing.value,
      "invalid args `allowMissingLeaf` for command `canonicalize_agent_path`: " +
      "command canonicalize_agent_path missing required key allowMissingLeaf");
    const unknown = await session.invoke("browser_reload", {});
    assert.deepEqual(unknown, { ok: false, status: 400, value: "Command browser_reload not found" });
  });

  it("runs its web process with one collector marker thread and a bounded heap growth", async () => {
    const web = descendantsOf(appPidOf(driver)).filter((pid) => readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces"));
    assert.ok(web.length > 0, "the web process runs");
    for (const pid of web) {
      const environment = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      for (const setting of ["JSC_numberOfGCMarkers=1", "JSC_heapGrowthMaxIncrease=0.75"]) {
        assert.ok(environment.includes(setting), `web process ${pid}: ${setting}`);
      }
    }
  });

  it("exits cleanly with no child left when the window closes", async () => {
    const app = appPidOf(driver);
    assert.ok(app, "the app runs");
    const children = descendantsOf(app);
    assert.ok(children.length > 0, "the web view runs its helper processes");
    await session.closeWindow().catch(() => {});
    await waitFor(() => !alive(app), "the app to exit");
    await waitFor(() => children.every((pid) => !alive(pid)), "the app's child processes to end");
  });
});
