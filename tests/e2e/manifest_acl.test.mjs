// The real application's plugin permissions: the main window reads a file the user granted and
// is refused one that was not granted, is refused plugin commands it was not given, and the
// application facts come from the compiled-in context. Grants outlive a restart.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp } from "./lib/webdriver.mjs";

const root = join(process.env.ULMIO_E2E_DIR, "manifest-acl-fixture");
const granted = join(root, "granted");
const other = join(root, "other");

describe("plugin permissions of the main window", () => {
  let driver;
  let session;

  before(async () => {
    mkdirSync(granted, { recursive: true });
    mkdirSync(other, { recursive: true });
    writeFileSync(join(granted, "note.txt"), "granted text");
    writeFileSync(join(other, "secret.txt"), "not for the page");
    ({ driver, session } = await startApp());
  });
  after(async () => {
    await session?.end();
    await driver?.stop();
  });

  it("answers the application facts", async () => {
    assert.deepEqual(await session.invoke("plugin:app|version", {}), { ok: true, status: 200, value: "0.6.2" });
    const name = await session.invoke("plugin:app|name", {});
    assert.equal(name.value, "Ulmio");
  });

  it("reads a granted file and refuses one outside the grant", async () => {
    const before = await session.invoke("plugin:fs|read_text_file", { path: join(granted, "note.txt") });
    assert.equal(before.ok, false);
    assert.equal(before.value, `forbidden path: ${join(granted, "note.txt")}`);

    const grant = await session.invoke("grant_folder_access", { path: granted, recursive: true });
    assert.equal(grant.ok, true, String(grant.value));

    const read = await session.invoke("plugin:fs|read_text_file", { path: join(granted, "note.txt") });
    assert.deepEqual(read, { ok: true, status: 200, value: "granted text" });

    for (const path of [join(other, "secret.txt"), join(granted, "..", "other", "secret.txt"), `${granted}-evil/x`]) {
      const refused = await session.invoke("plugin:fs|read_text_file", { path });
      assert.equal(refused.ok, false);
      assert.equal(refused.value, `forbidden path: ${path}`);
    }
  });

  it("refuses plugin commands the window was not given", async () => {
    for (const command of ["plugin:window|set_size", "plugin:window|close", "plugin:shell|open", "plugin:os|hostname"]) {
      const answer = await session.invoke(command, {});
      assert.equal(answer.ok, false);
      assert.equal(answer.value, `Command ${command} not allowed by ACL`);
    }
    // The page's fetch bridge (sign-in) refuses an HTTP fetch body without a header list.
    const http = await session.invoke("plugin:http|fetch", { clientConfig: { url: "http://127.0.0.1:1/", headers: [] } });
    assert.equal(http.value, "url not allowed on the configured scope: http://127.0.0.1:1/");
    const opener = await session.invoke("plugin:opener|open_path", { path: "/etc/passwd" });
    assert.equal(opener.value, "Not allowed to open path /etc/passwd");
  });
});

describe("the file-access scope after a restart", () => {
  let driver;
  let session;
  before(async () => ({ driver, session } = await startApp()));
  after(async () => {
    await session?.end();
    await driver?.stop();
  });

  it("still admits the folder granted in the previous run, and nothing more", async () => {
    const read = await session.invoke("plugin:fs|read_text_file", { path: join(granted, "note.txt") });
    assert.deepEqual(read, { ok: true, status: 200, value: "granted text" });
    const refused = await session.invoke("plugin:fs|read_text_file", { path: join(other, "secret.txt") });
    assert.equal(refused.value, `forbidden path: ${join(other, "secret.txt")}`);
  });
});
