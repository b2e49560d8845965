// The app in a Wayland session without X (headless Weston, see under-weston.sh): the window
// opens, sign-in works, and desktop control, which needs X11, answers with the reason at once.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { startDevService } from "../lib/devservice.mjs";
import { find, waitForPath } from "../lib/page.mjs";
import { appPidOf, startApp } from "../lib/webdriver.mjs";

// Headless Weston has no input devices, so nothing can synthesise a key or a click there: the
// form is filled and pressed through the page's own elements, as a script would.
const FILL = `
  const label = [...document.querySelectorAll("label")].find((l) => l.textContent.trim() === arguments[0]);
  const input = label && document.getElementById(label.htmlFor);
  if (!input) return false;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[1]);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  return true;`;
const PRESS = `
  const button = [...document.querySelectorAll("button")].find((b) => b.innerText.trim() === arguments[0]);
  if (!button) return false;
  button.click();
  return true;`;

async function press(session, text) {
  await find(session, { button: text });
  assert.ok(await session.execute(PRESS, [text]), `the ${text} button`);
}

describe("a Wayland session without X", () => {
  let service, driver, session;
  const email = `wayland-e2e-${Date.now()}@ulmio.test`;
  const password = "wayland-e2e-password-1";

  before(async () => {
    assert.ok(process.env.WAYLAND_DISPLAY && !process.env.DISPLAY, "run under under-weston.sh");
    service = await startDevService();
    await service.createUser({ email, password });
    ({ driver, session } = await startApp());
  });

  after(async () => {
    await session?.closeWindow().catch(() => {});
    await session?.end();
    await driver?.stop();
    await service?.release();
  });

  it("opens the window as a Wayland client and signs in", async () => {
    const pid = appPidOf(driver);
    const environ = readFileSync(`/proc/${pid}/environ`, "latin1").split("\0");
    assert.ok(environ.includes("WAYLAND_DISPLAY=wayland-ulmio"));
    assert.ok(!environ.some((v) => v.startsWith("DISPLAY=")), "the app has no X display");
    const rect = await session.windowRect();
    assert.ok(rect.width > 0 && rect.height > 0, JSON.stringify(rect));
    await waitForPath(session, "/sign-in");
    await find(session, { label: "Email address" });
    assert.ok(await session.execute(FILL, ["Email address", email]));
    assert.ok(await session.execute(FILL, ["Password", password]));
    await press(session, "Sign in");
    await waitForPath(session, "/onboarding");
    await press(session, "Skip setup");
    await waitForPath(session, "/");
    await find(session, 'nav[data-slot="nav-bar"]', "the navigation bar");
  });

  it("answers typing into other applications with the reason, not a hang", async () => {
    const typed = await session.invoke("type_text", { text: "hello" });
    assert.equal(typed.ok, false);
    assert.match(typed.value, /needs X11, and this Wayland session has no X display \(DISPLAY is not set\)/);
  });
});
