// What a user does in the app's page, through WebDriver: find, click and type into elements,
// and wait for texts and locations. Elements are found by CSS selector or by a button's or
// link's visible text.
import { waitFor } from "./webdriver.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

function locator(target) {
  if (typeof target === "string") return { using: "css selector", value: target };
  if (target.button) return { using: "xpath", value: `//button[normalize-space(.)=${JSON.stringify(target.button)}]` };
  if (target.link) return { using: "xpath", value: `//a[normalize-space(.)=${JSON.stringify(target.link)}]` };
  if (target.label) return { using: "xpath", value: `//input[@id=//label[normalize-space(.)=${JSON.stringify(target.label)}]/@for]` };
  throw new Error(`unknown target ${JSON.stringify(target)}`);
}

/** The element for `target`, once it is there (a CSS selector, {button}, {link} or {label}). */
export async function find(session, target, what = JSON.stringify(target)) {
  try {
    return await waitFor(async () => {
      try {
        const found = await session.cmd("POST", "/element", locator(target));
        return found[ELEMENT];
      } catch {
        return null;
      }
    }, what, 120000);
  } catch (error) {
    throw new Error(`${error.message}\n${await describePage(session)}`);
  }
}

/** Where the page is and what it shows, for a failure's message. */
export async function describePage(session) {
  try {
    const { path, text, html } = await session.execute(
      `return { path: location.pathname, text: document.body?.innerText ?? "", html: document.body?.innerHTML ?? "" }`,
    );
    return `page at ${path}, showing:\n${text.slice(0, 2000)}\n--- markup:\n${html.slice(0, 4000)}`;
  } catch (error) {
    return `the page does not answer: ${error.message}`;
  }
}

/**
 * Runs `act` on the element for `target`, finding it again when the page has replaced it
 * meanwhile: the early sign-in form, for one, becomes the full form when the SDK has loaded.
 */
async function onElement(session, target, act) {
  for (let attempt = 1; ; attempt++) {
    const id = await find(session, target);
    try {
      return await act(id);
    } catch (error) {
      if (attempt >= 5 || !/stale element reference/.test(String(error?.message))) throw error;
    }
  }
}

export async function click(session, target) {
  await onElement(session, target, (id) => session.cmd("POST", `/element/${id}/click`, {}));
}

export async function type(session, target, text) {
  await onElement(session, target, (id) => session.cmd("POST", `/element/${id}/value`, { text }));
}

export function pathname(session) {
  return session.execute("return location.pathname");
}

export function pageText(session) {
  return session.execute("return document.body ? document.body.innerText : ''");
}

export async function waitForText(session, text, timeoutMs = 120000) {
  await waitFor(async () => (await pageText(session).catch(() => "")).includes(text), `the text "${text}"`, timeoutMs);
}

export async function waitForPath(session, path, timeoutMs = 120000) {
  await waitFor(async () => (await pathname(session).catch(() => "")) === path, `the location ${path}`, timeoutMs);
}

/** Empties a field, then types `text` into it. */
export async function fill(session, target, text) {
  await onElement(session, target, async (id) => {
    await session.cmd("POST", `/element/${id}/clear`, {});
    await session.cmd("POST", `/element/${id}/value`, { text });
  });
}

/**
 * Signs an existing account in through the sign-in screen and, as a new user does once, skips
 * the first-run setup; resolves on the signed-in home page with the navigation bar.
 */
export async function signInFirstTime(session, { email, password }) {
  await waitForPath(session, "/sign-in");
  await fill(session, { label: "Email address" }, email);
  await fill(session, { label: "Password" }, password);
  await click(session, { button: "Sign in" });
  await waitForPath(session, "/onboarding");
  await click(session, { button: "Skip setup" });
  await waitForPath(session, "/");
  await find(session, 'nav[data-slot="nav-bar"]', "the navigation bar");
}
