// Every main route of the signed-in app, moved round by the navigation bar as a user does: the bar,
// which stays all session, gains no listener per click, and each screen, once left, gives back
// the handlers it registered with the shell's event dispatcher.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, CDPSession, Page } from "playwright-core";
import { join } from "node:path";
import { launchChromium, startHarnessServer, stopGalleryServer, webRoot } from "./browser";

let browser: Browser;
let harness: Awaited<ReturnType<typeof startHarnessServer>>;
let page: Page;
let cdp: CDPSession;

beforeAll(async () => {
  harness = await startHarnessServer("routes.html", { "@clerk/react": join(webRoot, "gallery/stubs/clerk-react.tsx") });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await stopGalleryServer(harness);
});

// How the navigation bar reaches each route: a button by its name, or an entry of the tools menu.
const ROUTES: Array<[string, { button?: string; tool?: string }]> = [
  ["/notes", { tool: "Notes" }],
  ["/tasks", { tool: "Tasks" }],
  ["/health", { tool: "Health" }],
  ["/finances", { tool: "Finance" }],
  ["/mind", { button: "Hub" }],
  ["/agent", { button: "Ulmio" }],
  ["/research", { button: "Research" }],
  ["/image", { button: "Image" }],
  ["/settings", { button: "Settings" }],
  ["/", { button: "Home" }],
];

async function go(path: string, control: { button?: string; tool?: string }) {
  const nav = page.locator('[data-slot="nav-bar"]');
  if (control.button) await nav.getByRole("button", { name: control.button, exact: true }).click();
  else {
    await page.getByRole("menu").waitFor({ state: "detached" });
    await nav.getByRole("button", { name: "Tools", exact: true }).click();
    await page.getByRole("menuitem", { name: new RegExp(`^${control.tool}`) }).click();
  }
  // The route has changed and the page fade has let the last page go. The first visit of a page
  // waits for the harness server to build its code, which takes long on a busy machine.
  await page
    .waitForFunction(
      (to) =>
        document.querySelector('[data-testid="location"]')?.textContent === to &&
        document.querySelector('[data-slot="page-layer"]')?.childElementCount === 1,
      path,
      { timeout: 120_000 },
    )
    .catch(async (error: unknown) => {
      const seen = await page.evaluate(() => ({
        location: document.querySelector('[data-testid="location"]')?.textContent,
        pages: document.querySelector('[data-slot="page-layer"]')?.childElementCount,
      }));
      throw new Error(`${String(error)}; going to ${path}, the page shows ${JSON.stringify(seen)}`);
    });
}

/** Listeners on the navigation bar, by event type, and the shell event handlers. */
async function held() {
  const listeners: Record<string, number> = {};
  // The bar with everything in it. (The window's and the document's listeners come and go with
  // the idle state of decorative animation, so a count of them says nothing here.)
  const targets: Array<[string, string, number]> = [["navigation bar", `document.querySelector('[data-slot="nav-bar"]')`, -1]];
  for (const [target, expression, depth] of targets) {
    const { result } = await cdp.send("Runtime.evaluate", { expression });
    const { listeners: found } = await cdp.send("DOMDebugger.getEventListeners", { objectId: result.objectId!, depth });
    for (const l of found) listeners[`${target} ${l.type}`] = (listeners[`${target} ${l.type}`] ?? 0) + 1;
  }
  const shell = await page.evaluate(() => [...window.__shellHandlers.values()].sort());
  return { listeners, shell };
}

describe("moving round every route", () => {
  it("leaves the navigation bar and the shell's dispatcher as the first round left them", async () => {
    const context = await browser.newContext({ locale: "en-US", viewport: { width: 1280, height: 900 } });
    page = await context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    cdp = await context.newCDPSession(page);
    await page.goto(harness.url);
    await page.locator('[data-slot="nav-bar"]').waitFor();

    // The first round loads each page's code and whatever it keeps for the whole session.
    for (const [path, control] of ROUTES) await go(path, control);
    const after = [];
    for (let round = 0; round < 2; round++) {
      for (const [path, control] of ROUTES) await go(path, control);
      after.push(await held());
    }
    expect(after[1]).toEqual(after[0]);
    expect(errors).toEqual([]);
    await context.close();
    // Thirty clicks with a page each: minutes on a busy machine.
  }, 900_000);
});
