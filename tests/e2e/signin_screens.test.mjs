// Signing up, in, out and resetting a password in the real app's screens against the
// development service; landing signed in after a restart; and a service that is down at start.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startDevService } from "./lib/devservice.mjs";
import { click, fill, find, pageText, type, waitForPath, waitForText } from "./lib/page.mjs";
import { alive, appPidOf, startApp, waitFor } from "./lib/webdriver.mjs";

const OTP_INPUT = 'input[autocomplete="one-time-code"]';
const NAV_BAR = 'nav[data-slot="nav-bar"]';

/** Starts the app; `stop` closes its window and waits until it has exited (stores written). */
async function openApp() {
  const { driver, session } = await startApp();
  const pid = appPidOf(driver);
  return {
    session,
    async stop() {
      await session.closeWindow().catch(() => {});
      await waitFor(() => !alive(pid), "the app to exit");
      await session.end();
      await driver.stop();
    },
  };
}

/**
 * Signs out through the user menu, recording what the page prints as a warning or error from
 * the click on (see `assertQuietSignOut`).
 */
async function signOut(session) {
  // The account button is there once the SDK has loaded, and said what it says as it loads.
  await find(session, ".cl-userButtonTrigger", "the account button");
  await session.execute(`
    window.__signOutConsole = [];
    for (const level of ["warn", "error"]) {
      const original = console[level];
      console[level] = (...args) => {
        window.__signOutConsole.push(level + ": " + args.map(String).join(" "));
        original.apply(console, args);
      };
    }`);
  await click(session, ".cl-userButtonTrigger");
  await click(session, { button: "Sign out" });
  await waitForPath(session, "/sign-in");
  await waitForText(session, "Welcome back");
}

/**
 * After a sign-out and a later step that went to the service and back (the SDK's own follow-up
 * of the sign-out has run by then): the page is still the same document, since the router shows
 * the sign-in form and nothing loads a page, and it printed no warning or error.
 */
async function assertQuietSignOut(session) {
  const printed = await session.execute("return window.__signOutConsole ?? null");
  assert.notEqual(printed, null, "the page was loaded again after the sign-out");
  assert.deepEqual(printed, []);
}

describe("the sign-in screens against the development service", () => {
  let service;
  let app;
  before(async () => {
    service = await startDevService();
  });
  after(async () => {
    await app?.stop();
    await service?.release();
  });

  const newcomer = { email: "newcomer@ulmio.test", password: "newcomer-pass-1" };
  const guarded = { email: "guarded@ulmio.test", password: "guarded-pass-1" };

  it("a fresh installation opens on the sign-in screen", async () => {
    app = await openApp();
    await waitForPath(app.session, "/sign-in");
    await waitForText(app.session, "Welcome back");
  });

  it("signs up with the e-mail code, passes the first-run setup and lands in the shell", async () => {
    const { session } = app;
    await click(session, { link: "Create account" });
    await waitForPath(session, "/sign-up");
    await type(session, { label: "First name" }, "New");
    await type(session, { label: "Last name" }, "Comer");
    await type(session, { label: "Email address" }, newcomer.email);
    await type(session, { label: "Password" }, newcomer.password);
    await click(session, { button: "Create your account" });
    await waitForText(session, `We sent a verification code to ${newcomer.email}`);
    await type(session, OTP_INPUT, await service.codeFor(newcomer.email));
    // A new user goes through the first-run setup once; skipping it records it as done.
    await waitForPath(session, "/onboarding");
    await click(session, { button: "Skip setup" });
    await waitForPath(session, "/");
    await find(session, NAV_BAR, "the navigation bar");
  });

  it("signs out to the sign-in screen", async () => {
    await signOut(app.session);
  });

  it("refuses a wrong password with the service's message", async () => {
    const { session } = app;
    await type(session, { label: "Email address" }, newcomer.email);
    await type(session, { label: "Password" }, "not-the-password");
    await click(session, { button: "Sign in" });
    await waitForText(session, "Password is incorrect. Try again, or use another method.");
    assert.equal(await session.execute("return location.pathname"), "/sign-in");
    await assertQuietSignOut(session);
  });

  it("signs in with a password and the e-mail code of the second factor", async () => {
    await service.createUser({ ...guarded, secondFactor: true });
    const { session } = app;
    await fill(session, { label: "Email address" }, guarded.email);
    await fill(session, { label: "Password" }, guarded.password);
    await click(session, { button: "Sign in" });
    await waitForText(session, `We sent a verification code to ${guarded.email}`);
    await type(session, OTP_INPUT, await service.codeFor(guarded.email));
    await waitForPath(session, "/");
    await find(session, NAV_BAR, "the navigation bar");
  });

  it("after a restart lands signed in, in the shell", async () => {
    await app.stop();
    app = await openApp();
    await waitForPath(app.session, "/");
    await find(app.session, NAV_BAR, "the navigation bar");
    assert.ok(!(await pageText(app.session)).includes("Welcome back"));
  });

  it("after a restart with the service unreachable still lands in the shell", async () => {
    await app.stop();
    await service.stop();
    try {
      app = await openApp();
      await waitForPath(app.session, "/");
      await find(app.session, NAV_BAR, "the navigation bar");
    } finally {
      await service.start();
    }
    await app.stop();
    app = await openApp();
    await find(app.session, NAV_BAR, "the navigation bar");
  });

  it("resets a password with the e-mailed code and signs in with the new one", async () => {
    const { session } = app;
    await signOut(session);
    await click(session, { button: "Forgot password?" });
    await type(session, { label: "Email address" }, newcomer.email);
    await click(session, { button: "Send reset code" });
    await waitForText(session, `We sent a code to ${newcomer.email}`);
    await assertQuietSignOut(session);
    await type(session, { label: "Verification code" }, await service.codeFor(newcomer.email));
    await type(session, { label: "New password" }, "brand-new-pass-2");
    await click(session, { button: "Reset your password" });
    await waitForPath(session, "/");
    await find(session, NAV_BAR, "the navigation bar");
  });
});

describe("a development service that is down when the app starts", () => {
  let service;
  let app;
  const dataHome = process.env.XDG_DATA_HOME;
  before(async () => {
    // A new installation (nothing cached), and the service's certificate already made.
    process.env.XDG_DATA_HOME = join(process.env.HOME, "fresh-install");
    service = await startDevService({ name: "devservice-down" });
    await service.stop();
  });
  after(async () => {
    await app?.stop();
    await service?.release();
    process.env.XDG_DATA_HOME = dataHome;
  });

  it("shows the start-up error screen, and its retry works once the service is back", async () => {
    app = await openApp();
    const { session } = app;
    await waitForText(session, "Failed to initialize");
    await waitForText(session, "Check your connection, then restart Ulmio.");
    await service.start();
    await click(session, { button: "Try again" });
    await waitForText(session, "Welcome back");
    await waitForPath(session, "/sign-in");
  });
});
