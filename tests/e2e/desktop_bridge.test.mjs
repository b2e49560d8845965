// The desktop bridge in the real app against the development service: the user signs in, the
// service queues desktop requests, the approval dialog asks the user, the real native commands
// and the real brixel run, and the results reach the service.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { enqueue, postedResult, signIn } from "./lib/desktop-queue.mjs";
import { startDevService } from "./lib/devservice.mjs";
import { click } from "./lib/page.mjs";
import { startApp, waitFor } from "./lib/webdriver.mjs";

const DIALOG = "[data-slot=approval-dialog]";

/** The approval dialog's text, or null while none is shown. */
const dialogText = (session) =>
  session.execute(`return document.querySelector(${JSON.stringify(DIALOG)})?.textContent ?? null`);

/** Clicks the approval dialog's button labelled `label`, as the user does. */
async function answerDialog(session, label) {
  await click(session, { button: label });
  await waitFor(async () => (await dialogText(session)) === null, "the approval dialog to close");
}

describe("the desktop bridge against the development service", () => {
  let service, driver, session, pages;
  const work = join(process.env.HOME, "Work");
  const email = `bridge-e2e-${Date.now()}@ulmio.test`;
  const password = "bridge-e2e-password-1";

  /** Queues a request and resolves with the first result posted for it. */
  async function runRequest(method, payload, { whileWaiting } = {}) {
    const id = await enqueue(service, method, payload);
    if (whileWaiting) await whileWaiting(id);
    return (await postedResult(service, id, `the result of ${method}`)).body;
  }

  before(async () => {
    rmSync(work, { recursive: true, force: true });
    mkdirSync(work, { recursive: true });
    mkdirSync(join(process.env.HOME, ".ssh"), { recursive: true });
    writeFileSync(join(process.env.HOME, ".ssh", "id_test"), "secret");
    symlinkSync(join(process.env.HOME, ".ssh", "id_test"), join(work, "key"));
    pages = createServer((_req, res) => {
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      res.end("<!doctype html><title>Bridge page</title><h1>Hello from the bridge test</h1>");
    });
    await new Promise((resolve) => pages.listen(0, "127.0.0.1", resolve));

    service = await startDevService();
    await service.createUser({ email, password });
    ({ driver, session } = await startApp());

    await signIn(session, { email, password });
  });

  after(async () => {
    await session?.closeWindow().catch(() => {});
    await session?.end();
    await driver?.stop();
    await service?.release();
    pages?.close();
  });

  it("grants a folder after the user allows it", async () => {
    const result = await runRequest("fs:grantAccess", { path: work, reason: "write the report" }, {
      whileWaiting: async () => {
        const text = await waitFor(() => dialogText(session), "the grant question", 60_000);
        assert.match(text, /Agent wants to: Access a Folder/);
        assert.ok(text.includes(`Folder: ${work}`), text);
        assert.match(text, /Reason: write the report/);
        await answerDialog(session, "Allow");
      },
    });
    assert.deepEqual(result.result, { message: `Access granted to ${work}`, path: work });
    assert.equal(result.error, null);
  });

  it("writes a file into the granted folder after the user allows it, and posts the result", async () => {
    const file = join(work, "report.txt");
    const result = await runRequest("fs:write", { path: file, content: "quarterly numbers" }, {
      whileWaiting: async () => {
        const text = await waitFor(() => dialogText(session), "the write question", 60_000);
        assert.match(text, /Agent wants to: Write File/);
        assert.match(text, /Content length: 17 chars/);
        await answerDialog(session, "Allow");
      },
    });
    assert.deepEqual(result, { request_id: result.request_id, result: { message: `File written: ${file}` }, error: null });
    assert.equal(readFileSync(file, "utf8"), "quarterly numbers");
  });

  it("writes nothing when the user denies, and posts the refusal", async () => {
    const file = join(work, "denied.txt");
    const result = await runRequest("fs:write", { path: file, content: "x" }, {
      whileWaiting: async () => {
        await waitFor(() => dialogText(session), "the write question", 60_000);
        await answerDialog(session, "Deny");
      },
    });
    assert.equal(result.error, "Action denied by user");
    assert.equal(existsSync(file), false);
  });

  it("refuses to read a protected path without asking", async () => {
    const refusals = [
      [join(process.env.HOME, ".ssh", "id_test"), "is not in any granted folder"],
      [join(work, "key"), "resolves outside the granted folder"],
      ["/etc/passwd", "is not in any granted folder"],
    ];
    for (const [path, reason] of refusals) {
      const result = await runRequest("fs:read", { path });
      assert.match(result.error, new RegExp(reason), path);
      assert.equal(await dialogText(session), null);
    }
  });

  it("opens a local page in the real browser", async () => {
    const url = `http://127.0.0.1:${pages.address().port}/hello`;
    const result = await runRequest("browser:open", { url });
    assert.equal(result.error, null, JSON.stringify(result));
    assert.equal(result.result.success, true, JSON.stringify(result.result));
    assert.equal(result.result.data.title, "Bridge page");
  });
});
