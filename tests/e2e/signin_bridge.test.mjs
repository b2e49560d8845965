// The sign-in plugin in the real app against the development service, driven from the main
// window's page as the web half drives it: initialisation, the client authorization header, the
// auth event both ways, landing signed in after a restart without the network, and a service
// that is down at start.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { request } from "node:https";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { DEVSERVICE_URL, startDevService } from "./lib/devservice.mjs";
import { waitForPath } from "./lib/page.mjs";
import { alive, appPidOf, startApp, waitFor } from "./lib/webdriver.mjs";

const CALL = `
  const call = (cmd, args) => fetch("ipc://localhost/" + encodeURIComponent(cmd),
    { method: "POST", body: JSON.stringify(args ?? {}) })
    .then(async (r) => ({ ok: r.ok, value: await r.json() }));`;

// Starts the app, runs `fn` with its WebDriver session, closes the app and waits for its exit
// (the store files are written by then). With `settledAt`, `fn` runs only once the page's own
// sign-in has loaded and shown that location: until then the page may still send its own auth
// state, which would race the state a test sends.
async function run(fn, { settledAt } = {}) {
  const { driver, session } = await startApp();
  try {
    const app = appPidOf(driver);
    if (settledAt) await waitForPath(session, settledAt);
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
  if (!existsSync(data)) return undefined;
  const dir = readdirSync(data).map((d) => join(data, d)).find((d) => existsSync(join(d, "clerk-store")));
  return dir && join(dir, "clerk-store");
}

// A frontend API call as the service's SDK makes it through the native HTTP client.
function fapi(method, path, authorization, form) {
  const ca = readFileSync(process.env.ULMIO_TRUSTED_CA);
  const body = form ? new URLSearchParams(form).toString() : "";
  return new Promise((resolve, reject) => {
    const headers = { authorization: authorization ?? "", "x-mobile": "1" };
    if (form) headers["content-type"] = "application/x-www-form-urlencoded";
    const req = request(new URL(`${path}?_is_native=1`, DEVSERVICE_URL), { method, ca, headers }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (d) => (text += d));
      res.on("end", () => resolve({ status: res.statusCode, authorization: res.headers.authorization, body: JSON.parse(text) }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

describe("the sign-in plugin against the development service", () => {
  let service;
  before(async () => {
    service = await startDevService();
  });
  after(async () => {
    await service?.release();
  });

  it("initialises, takes the page's sign-in, and lands signed in after a restart offline", async () => {
    const email = `native-e2e-${Date.now()}@ulmio.test`;
    const password = "native-e2e-password-1";
    await service.createUser({ email, password });
    const earlier = storeFile();
    if (earlier) rmSync(earlier);  // a repeated run starts from a fresh installation too

    // A fresh installation: nobody signed in here, so the service has no client yet.
    const fresh = await run((s) => s.executeAsync(`${CALL}
      return { init: await call("plugin:clerk|initialize"),
               header: await call("plugin:clerk|get_client_authorization_header") };`));
    assert.equal(fresh.init.ok, true, JSON.stringify(fresh.init));
    assert.equal(fresh.init.value.client, null);
    assert.equal(fresh.init.value.environment.object, "environment");
    assert.match(fresh.init.value.publishableKey, /^pk_test_/);
    assert.deepEqual(fresh.header, { ok: true, value: null });

    // The page's SDK signs in (its requests leave through the native HTTP client).
    const created = await fapi("POST", "/v1/client");
    const token = created.authorization;
    assert.ok(token, "the service hands out a client authorization header");
    const signIn = await fapi("POST", "/v1/client/sign_ins", token, { strategy: "password", identifier: email, password });
    assert.equal(signIn.status, 200, JSON.stringify(signIn.body));
    const client = signIn.body.client;
    const sessionId = signIn.body.response.created_session_id;
    assert.equal(client.last_active_session_id, sessionId);

    // The web half stores the header and sends its new state on the auth event; the native half
    // takes the client and sends the state back to every window as "native".
    const synced = await run((s) => s.executeAsync(`${CALL}
      const [token, client] = arguments;
      const init = await call("plugin:clerk|initialize");
      const echo = new Promise((resolve) =>
        window.__ULMIO_SHELL_EVENTS__.register(7101, "plugin-clerk-auth-cb", (e) => resolve(e.payload)));
      await call("plugin:event|listen", { event: "plugin-clerk-auth-cb", handler: 7101 });
      await call("plugin:clerk|set_client_authorization_header", { header: token });
      const session = client.sessions.find((x) => x.id === client.last_active_session_id);
      await call("plugin:event|emit", { event: "plugin-clerk-auth-cb",
        payload: { source: "main", payload: { client, session, user: session.user, organization: null } } });
      return { init, echo: await echo };`, [token, client]), { settledAt: "/sign-in" });
    assert.equal(synced.init.ok, true);
    assert.equal(synced.echo.source, "native");
    assert.equal(synced.echo.payload.client.id, client.id);
    assert.equal(synced.echo.payload.session.id, sessionId);
    assert.equal(synced.echo.payload.user.id, signIn.body.client.sessions[0].user.id);
    assert.equal(synced.echo.payload.organization, null);

    const file = storeFile();
    assert.equal(statSync(file).mode & 0o777, 0o600);
    const stored = JSON.parse(readFileSync(file, "utf8"));
    assert.equal(stored["ClerkFapi:authorization_header"], token);
    assert.equal(stored["ClerkFapi:client"].last_active_session_id, sessionId);

    // A restart with the service down: signed in from the store, with the stored header.
    await service.stop();
    const offline = await run((s) => s.executeAsync(`${CALL}
      return { init: await call("plugin:clerk|initialize"),
               header: await call("plugin:clerk|get_client_authorization_header") };`));
    assert.equal(offline.init.ok, true, JSON.stringify(offline.init));
    assert.equal(offline.init.value.client.last_active_session_id, sessionId);
    assert.deepEqual(offline.header, { ok: true, value: token });
    await service.start();
  });

  it("fails initialize while the service is down and succeeds on a retry once it is back", async () => {
    const file = storeFile();
    if (file) rmSync(file);  // nothing cached: the first start of an installation
    await service.stop();
    const result = await run(async (s) => {
      const down = await s.executeAsync(`${CALL} return await call("plugin:clerk|initialize");`);
      await service.start();
      const retry = await s.executeAsync(`${CALL} return await call("plugin:clerk|initialize");`);
      return { down, retry };
    });
    assert.deepEqual(result.down, { ok: false, value: "Failed to load Clerk environment" });
    assert.equal(result.retry.ok, true, JSON.stringify(result.retry));
  });

  it("refuses a header of the wrong type and keeps the stored one", async () => {
    const got = await run((s) => s.executeAsync(`${CALL}
      await call("plugin:clerk|set_client_authorization_header", { header: "Bearer kept" });
      const wrong = await call("plugin:clerk|set_client_authorization_header", { header: 7 });
      return { wrong, after: await call("plugin:clerk|get_client_authorization_header") };`));
    assert.equal(got.wrong.ok, false);
    assert.equal(got.wrong.value,
      "invalid args `header` for command `set_client_authorization_header`: invalid type: integer `7`, expected a string");
    assert.deepEqual(got.after, { ok: true, value: "Bearer kept" });
  });
});
