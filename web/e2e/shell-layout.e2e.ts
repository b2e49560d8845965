// The signed-in shell in Chromium, used by pointer: what stays reachable while a voice session
// shows over the chat.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium, startHarnessServer, stopGalleryServer, webRoot } from "./browser";
import { join } from "node:path";

let browser: Browser;
let harness: Awaited<ReturnType<typeof startHarnessServer>>;
let page: Page;

beforeAll(async () => {
  harness = await startHarnessServer("shell-layout.html", { "@clerk/react": join(webRoot, "gallery/stubs/clerk-react.tsx") });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await stopGalleryServer(harness);
});

const location = () => page.getByTestId("location").textContent();

/** Clicks where the element is drawn, as a user's pointer would: whatever lies on top gets it. */
async function clickAtCentre(selector: string) {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not drawn`);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

/** What the pointer would hit at the centre of the element. */
const topmostAtCentre = (selector: string) =>
  page.evaluate((sel) => {
    const target = document.querySelector(sel)!;
    const r = target.getBoundingClientRect();
    const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return !!hit && target.contains(hit);
  }, selector);

describe("while a voice session runs on the chat page", () => {
  it("the navigation bar and the user button stay within reach of the pointer, and the session goes on", async () => {
    const context = await browser.newContext({ locale: "en-US", viewport: { width: 1280, height: 800 } });
    page = await context.newPage();
    await page.goto(harness.url);
    await page.locator('[data-slot="agent-layer"][data-state="visible"]').waitFor();
    await page.getByRole("button", { name: "Talk live" }).click();
    await page.getByTestId("voice-session-view").waitFor();

    expect(await topmostAtCentre('[data-slot="user-button"]')).toBe(true);
    expect(await topmostAtCentre("nav")).toBe(true);

    await clickAtCentre('[data-slot="nav-button"][aria-label="Image"]');
    await expect.poll(location).toBe("/image");
    // The session goes on: the agent control marks it on the other page.
    await page.locator('[data-slot="agent-pill-dot"]').waitFor();
    await context.close();
  });
});
