// A desktop request queued right after the page process died is still answered: the wait for work
// that the dead page started must not take it and leave it unanswered.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { desktopWaiting, endApp, enqueue, postedResult, signIn, webProcessesOf } from "./lib/desktop-queue.mjs";
import { startDevService } from "./lib/devservice.mjs";
import { appPidOf, startApp } from "./lib/webdriver.mjs";

describe("desktop requests when the page process dies", () => {
  let service, driver, session, appPid;
  const email = `crash-e2e-${Date.now()}@ulmio.test`;
  const password = "crash-e2e-password-1";
  const resultOf = async (method, payload, what) => postedResult(service, await enqueue(service, method, payload), what, 120_000);

  before(async () => {
    service = await startDevService();
    await service.createUser({ email, password });
    ({ driver, session } = await startApp());
    appPid = appPidOf(driver);
    await signIn(session, { email, password });
  });

  after(async () => {
    await session?.end().catch(() => {});
    await endApp(appPid);
    await driver?.stop();
    await service?.release();
  });

  it("answers the request queued right after the page process was killed, and the next one", async () => {
    const home = process.env.HOME;
    const first = await resultOf("fs:info", { path: home }, "the result before the crash");
    assert.equal(first.status, 200, JSON.stringify(first.body));

    await desktopWaiting(service);
    const pages = webProcessesOf(appPid);
    assert.ok(pages.length > 0, "the app has a page process");
    for (const pid of pages) process.kill(pid, "SIGKILL");
    const lost = await enqueue(service, "fs:info", { path: home });

    const posted = await postedResult(service, lost, "the result of the request queued after the crash", 120_000);
    assert.equal(posted.status, 200);
    assert.ok("error" in posted.body, JSON.stringify(posted.body));

    // The reloaded page goes on taking work.
    const later = await resultOf("fs:info", { path: home }, "the result of a later request");
    assert.equal(later.status, 200);
  });
});
