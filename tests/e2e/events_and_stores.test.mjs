// Page-side shell services through the real permission checker: events between the page and
// the shell, key-value store files on disk, and the refusal of navigation away from the app.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, waitFor } from "./lib/webdriver.mjs";

describe("shell services from the page", () => {
  let driver;
  let session;
  before(async () => {
    ({ driver, session } = await startApp());
  });
  after(async () => {
    await session?.end();
    await driver?.stop();
  });

  it("delivers a page's event to the listening page with its payload intact", async () => {
    const payload = { text: "it's \"quoted\" </script> \u2028 ✓", n: 42 };
    const got = await session.executeAsync(`
      const [payload] = arguments;
      const call = (cmd, args) => fetch("ipc://localhost/" + encodeURIComponent(cmd),
        { method: "POST", body: JSON.stringify(args) }).then(async (r) => ({ ok: r.ok, value: await r.json() }));
      const received = new Promise((resolve) =>
        window.__ULMIO_SHELL_EVENTS__.register(9001, "e2e:hello", (event) => resolve(event)));
      const listen = await call("plugin:event|listen", { event: "e2e:hello", handler: 9001 });
      const emit = await call("plugin:event|emit", { event: "e2e:hello", payload });
      const badName = await call("plugin:event|emit", { event: "bad name!", payload: null });
      return { listen, emit, badName, event: await received };`, [payload]);
    assert.deepEqual(got.listen, { ok: true, value: 9001 });
    assert.deepEqual(got.emit, { ok: true, value: null });
    assert.equal(got.badName.ok, false);
    assert.deepEqual(got.event, { event: "e2e:hello", id: 9001, payload });
  });

  it("keeps store files in the data directory, private and written atomically", async () => {
    const result = await session.executeAsync(`
      const call = (cmd, args) => fetch("ipc://localhost/" + encodeURIComponent(cmd),
        { method: "POST", body: JSON.stringify(args) }).then(async (r) => ({ ok: r.ok, value: await r.json() }));
      const rid = (await call("plugin:store|load", { path: "e2e-settings.json" })).value;
      await call("plugin:store|set", { rid, key: "theme", value: { mode: "dark" } });
      const get = await call("plugin:store|get", { rid, key: "theme" });
      const save = await call("plugin:store|save", { rid });
      const escape = await call("plugin:store|load", { path: "../outside.json" });
      return { rid, get, save, escape };`);
    assert.equal(typeof result.rid, "number");
    assert.deepEqual(result.get, { ok: true, value: [{ mode: "dark" }, true] });
    assert.deepEqual(result.save, { ok: true, value: null });
    assert.equal(result.escape.ok, false);

    const data = process.env.XDG_DATA_HOME;
    const dir = readdirSync(data).map((d) => join(data, d)).find((d) => {
      try {
        return statSync(join(d, "e2e-settings.json")).isFile();
      } catch {
        return false;
      }
    });
    assert.ok(dir, "the store file is in the application data directory");
    const file = join(dir, "e2e-settings.json");
    assert.deepEqual(JSON.parse(readFileSync(file, "utf8")), { theme: { mode: "dark" } });
    assert.equal(statSync(file).mode & 0o777, 0o600);
    assert.equal(statSync(dir).mode & 0o777, 0o700);
    assert.deepEqual(readdirSync(dir).filter((n) => n.includes("e2e-settings") && n !== "e2e-settings.json"), []);
  });

  it("stays on its own page when a script navigates away", async () => {
    await session.execute(`location.href = "https://example.invalid/";`);
    await new Promise((r) => setTimeout(r, 500));
    const where = await waitFor(() => session.execute("return location.href"), "the page location");
    assert.match(where, /^customprotocol:\/\/localhost\//);
  });
});
