// The update notifier against the development service's manifest: one toast for a newer version,
// none for the same or an older one, and "Later" keeps that version quiet.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startDevService } from "./lib/devservice.mjs";
import { describePage } from "./lib/page.mjs";
import { startApp, waitFor } from "./lib/webdriver.mjs";

const STATE_KEY = "ulmio:update-notifier";
const DOWNLOAD = "https://127.0.0.1:8443/downloads/ulmio-latest.deb";

function toastTexts(session) {
  return session.execute(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.innerText);`);
}

// Loads the page again with the given notifier state, so that it makes its first check anew.
async function reloadWith(session, state) {
  await session.execute(
    `const [key, state] = arguments;
     if (state === null) localStorage.removeItem(key); else localStorage.setItem(key, JSON.stringify(state));
     location.reload(); return true;`,
    [STATE_KEY, state],
  );
}

function storedState(session) {
  return session
    .execute(`return localStorage.getItem(arguments[0]);`, [STATE_KEY])
    .then((raw) => (raw ? JSON.parse(raw) : {}))
    .catch(() => null);
}

// Waits until the page has had an answer from the manifest host after `since`. A page that asked
// but recorded nothing had its answer come after the check's 5 s abort, which a busy machine can
// cause and which the notifier rightly counts as no check: the page is loaded again to ask anew,
// a few times. A page that never asks fails with what it shows.
async function waitForCheck(session, service, since, state) {
  const asked = async () => (await service.call("GET", "/__control/update/requests")).body.count;
  for (let attempt = 1; ; attempt += 1) {
    const before = await asked();
    await reloadWith(session, state);
    let askedAt = null;
    const outcome = await waitFor(async () => {
      if (((await storedState(session))?.lastCheckedAt ?? 0) >= since) return "checked";
      if (askedAt === null && (await asked()) > before) askedAt = Date.now();
      return askedAt !== null && Date.now() - askedAt > 30_000 ? "lost" : null;
    }, "the update check").catch(async (error) => {
      const seen = JSON.stringify(await storedState(session));
      throw new Error(`${error.message} (manifest asked: ${askedAt !== null}, state ${seen})\n${await describePage(session)}`);
    });
    if (outcome === "checked") return;
    if (attempt === 3) throw new Error(`three update checks asked the manifest host and recorded no answer`);
  }
}

// The toast would follow the answer within the same check; a toast that never comes can only be
// seen as one that has not come after a while, so this waits well past the check's own steps.
async function expectNoToast(session, what) {
  const until = Date.now() + 5000;
  while (Date.now() < until) {
    assert.deepEqual(await toastTexts(session), [], what);
    await new Promise((r) => setTimeout(r, 250));
  }
}

function parts(version) {
  return version.replace(/^v/, "").split(/[-+]/)[0].split(".").map(Number);
}

function newerThan(version) {
  const [major] = parts(version);
  return `${major + 1}.0.0`;
}

function olderThan(version) {
  const [major, minor, patch] = parts(version);
  if (patch > 0) return `${major}.${minor}.${patch - 1}`;
  if (minor > 0) return `${major}.${minor - 1}.0`;
  return major > 0 ? `${major - 1}.0.0` : null;
}

describe("the update notifier", () => {
  let service, driver, session, running;

  before(async () => {
    service = await startDevService();
    ({ driver, session } = await startApp());
    const answer = await session.invoke("plugin:app|version");
    assert.equal(answer.ok, true, JSON.stringify(answer));
    running = answer.value;
    // The page's own first check (a fresh home has none recorded) shows that it has fully
    // started: a reload while its start-up modules still load can cut them off and leave the
    // start-up error screen, which is not what these tests are about.
    await waitFor(async () => (await storedState(session))?.lastCheckedAt, "the first page's own update check");
  });

  after(async () => {
    await session?.end();
    await driver?.stop();
    await service?.release();
  });

  async function serve(version) {
    const answer = await service.call("POST", "/__control/update/manifest", { version, downloadUrl: DOWNLOAD });
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
  }

  it("stays quiet for the running version and an older one", async () => {
    for (const version of [running, olderThan(running)].filter(Boolean)) {
      await serve(version);
      await waitForCheck(session, service, Date.now(), null);
      await expectNoToast(session, `no toast for ${version} while ${running} runs`);
    }
  });

  it("shows one toast for a newer version, and Later snoozes it", async () => {
    const newer = newerThan(running);
    await serve(newer);
    await waitForCheck(session, service, Date.now(), null);
    const title = `Ulmio ${newer} is available`;
    await waitFor(async () => (await toastTexts(session)).some((t) => t.includes(title)), "the update toast").catch(async (error) => {
      throw new Error(`${error.message}\n${await describePage(session)}`);
    });
    const toasts = await toastTexts(session);
    assert.equal(toasts.length, 1, JSON.stringify(toasts));
    assert.match(toasts[0], /Download the latest version from the Ulmio website\./);

    // The toast's own button, pressed in the page: the toaster lays its buttons out over one
    // another while it animates, which WebDriver counts as "not interactable".
    const pressed = await session.execute(
      `const later = [...document.querySelectorAll("[data-sonner-toast] button")].find((b) => b.textContent.trim() === "Later");
       later?.click(); return Boolean(later);`,
    );
    assert.equal(pressed, true, "the toast offers Later");
    await waitFor(async () => (await toastTexts(session)).length === 0, "the toast to go");
    const state = JSON.parse(await session.execute(`return localStorage.getItem(arguments[0]);`, [STATE_KEY]));
    assert.equal(state.snoozedVersion, newer);
    assert.ok(state.snoozedUntil > Date.now() + 4 * 86_400_000, "snoozed for days, not minutes");

    // The next check finds the same version snoozed: no toast.
    await waitForCheck(session, service, Date.now(), { ...state, lastCheckedAt: 0 });
    await expectNoToast(session, `no toast for the snoozed ${newer}`);
  });
});
