// The sign-in plugin in the real app: the client authorization header through IPC, kept in the
// private "clerk-store" file across a restart, and an initialisation that always answers.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { alive, appPidOf, startApp, waitFor } from "./lib/webdriver.mjs";

const CALL = `
  const call = (cmd, args) => fetch("ipc://localhost/" + encodeURIComponent(cmd),
    { method: "POST", body: JSON.stringify(args ?? {}) })
    .then(async (r) => ({ ok: r.ok, value: await r.json() }));`;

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

function storeFile() {
  const data = process.env.XDG_DATA_HOME;
  const dir = readdirSync(data).map((d) => join(data, d)).find((d) => existsSync(join(d, "clerk-store")));
  return dir && join(dir, "clerk-store");
}

describe("the sign-in plugin", () => {
  it("keeps the client authorization header across a restart, in a private store", async () => {
    const first = await run((s) => s.executeAsync(`${CALL}
      const before = await call("plugin:clerk|get_client_authorization_header");
      const set = await call("plugin:clerk|set_client_authorization_header", { header: "Bearer e2e" });
      const wrong = await call("plugin:clerk|set_client_authorization_header", { header: 7 });
      const after = await call("plugin:clerk|get_client_authorization_header");
      return { before, set, wrong, after };`));
    assert.deepEqual(first.before, { ok: true, value: null });
    assert.deepEqual(first.set, { ok: true, value: null });
    assert.equal(first.wrong.ok, false);
    assert.match(first.wrong.value, /^invalid args `header` for command `set_client_authorization_header`/);
    assert.deepEqual(first.after, { ok: true, value: "Bearer e2e" });

    const file = storeFile();
    assert.ok(file, "clerk-store is in the application data directory");
    assert.equal(statSync(file).mode & 0o777, 0o600);
    assert.equal(JSON.parse(readFileSync(file, "utf8"))["ClerkFapi:authorization_header"], "Bearer e2e");

    const second = await run((s) => s.executeAsync(`${CALL}
      return await call("plugin:clerk|get_client_authorization_header");`));
    assert.deepEqual(second, { ok: true, value: "Bearer e2e" });
  });

  it("answers initialize with the state or with the reason it could not load", async () => {
    // Whether the development service runs beside this test is not ours to know: either answer
    // is right, a hang or another error is not.
    const reply = await run((s) => s.executeAsync(`${CALL}
      return await call("plugin:clerk|initialize");`));
    if (reply.ok) {
      assert.deepEqual(Object.keys(reply.value).sort(), ["client", "environment", "publishableKey"]);
    } else {
      assert.equal(reply.value, "Failed to load Clerk environment");
    }
  });
});
