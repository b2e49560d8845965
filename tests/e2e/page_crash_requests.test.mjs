// A desktop request queued right after the page process died is still answered: the dead page's
// waiting request for work must not take it and leave it unanswered.
//
// Not yet in the suite (its name does not end in .test.mjs): today the dead page's held request
// takes the next one and the check waits out its time, over ten minutes. Run it by hand as the
// suite runs a file (see README.md), and rename it to page_crash_requests.test.mjs with the fix.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { startDevService } from "./lib/devservice.mjs";
import { click, find, type, waitForPath } from "./lib/page.mjs";
import { appPidOf, descendantsOf, startApp, waitFor } from "./lib/webdriver.mjs";

/** The page processes of the app run `appPid`. */
function webProcessesOf(appPid) {
  return descendantsOf(appPid).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").trim().startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
}

describe("desktop requests when the page process dies", () => {
  let service, driver, session;
  const email = `crash-e2e-${Date.now()}@ulmio.test`;
  const password = "crash-e2e-password-1";

  const enqueue = async (method, payload) => {
    const queued = await service.call("POST", "/__control/desktop/enqueue", { method, payload });
    assert.equal(queued.status, 200, JSON.stringify(queued.body));
    return queued.body.request_id;
  };
  const resultOf = (id, what) =>
    waitFor(async () => {
      const answer = await service.call("GET", `/__control/desktop/results/${id}?wait_seconds=5`);
      return answer.status === 200 ? answer.body[0] : null;
    }, what, 120_000);
  const desktopWaiting = () =>
    waitFor(async () => (await service.call("GET", "/__control/desktop/waiting")).body.next > 0, "the desktop to wait for work");

  before(async () => {
    service = await startDevService();
    await service.createUser({ email, password });
    ({ driver, session } = await startApp());
    await waitForPath(session, "/sign-in", 60_000);
    await type(session, { label: "Email address" }, email);
    await type(session, { label: "Password" }, password);
    await click(session, { button: "Sign in" });
    await find(session, "[data-slot=app-shell]", "the signed-in shell");
  });

  after(async () => {
    await session?.end().catch(() => {});
    await driver?.stop();
    await service?.release();
  });

  // Fails today: the killed page's held GET next stays open in WebKit's network process, takes the
  // request and nobody answers it. Kept as a to-do until the shell or the poller closes that gap.
  it("answers the request queued right after the page process was killed, and the next one", {
    todo: "the dead page's held request for work still takes the next request",
  }, async () => {
    const home = process.env.HOME;
    const first = await resultOf(await enqueue("fs:info", { path: home }), "the result before the crash");
    assert.equal(typeof first.body.error === "string" || first.body.error === null, true);

    await desktopWaiting();
    const appPid = appPidOf(driver);
    const pages = webProcessesOf(appPid);
    assert.ok(pages.length > 0, "the app has a page process");
    for (const pid of pages) process.kill(pid, "SIGKILL");
    const lost = await enqueue("fs:info", { path: home });

    const posted = await resultOf(lost, "the result of the request queued after the crash");
    assert.equal(posted.status, 200);
    assert.ok("error" in posted.body, JSON.stringify(posted.body));

    // The reloaded page goes on taking work.
    const later = await resultOf(await enqueue("fs:info", { path: home }), "the result of a later request");
    assert.equal(later.status, 200);
  });
});
