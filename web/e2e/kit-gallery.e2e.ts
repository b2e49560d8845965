import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { launchChromium, startGalleryServer, stopGalleryServer } from "./browser";

let browser: Browser;
let gallery: Awaited<ReturnType<typeof startGalleryServer>>;
let galleryUrl: string;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  gallery = await startGalleryServer();
  galleryUrl = gallery.url;
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await stopGalleryServer(gallery);
});

beforeEach(async () => {
  await context?.close();
  context = await browser.newContext({ locale: "en-US", viewport: { width: 1280, height: 900 } });
  page = await context.newPage();
  await page.goto(galleryUrl);
  await page.getByRole("heading", { level: 1 }).waitFor();
});

const bodyBackground = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

/** Counts non-transparent pixels of the dot-grid canvas. */
const paintedDots = () =>
  page.evaluate(() => {
    const canvas = document.querySelector<HTMLCanvasElement>("[data-slot=dot-grid-background]")!;
    const data = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
    let painted = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) painted++;
    return painted;
  });

describe("the kit gallery", () => {
  describe("in the light theme", () => {
    it("draws the page on the light tokens with the dot grid running", async () => {
      expect(await bodyBackground()).toBe("oklch(0.9821 0 0)");
      await expect.poll(paintedDots).toBeGreaterThan(100);
      const saveButton = page.getByRole("button", { name: "Save" });
      expect(await saveButton.getAttribute("data-variant")).toBe("default");
      expect(await saveButton.evaluate((element) => getComputedStyle(element).borderRadius)).toBe("32px");
      expect(await saveButton.evaluate((element) => element.getBoundingClientRect().height)).toBe(36);
    });

    it("gives a link wrapped as a button the button's look", async () => {
      const link = page.getByRole("link", { name: "Notes" });
      expect(await link.getAttribute("data-slot")).toBe("button");
      expect(await link.evaluate((element) => element.getBoundingClientRect().height)).toBe(36);
    });

    it("lets a caller's padding replace the button's own", async () => {
      const wide = page.getByRole("button", { name: "Continue" });
      expect(await wide.evaluate((element) => getComputedStyle(element).paddingLeft)).toBe("24px");
    });

    it("grows a text area with its text and never below 64 points", async () => {
      const area = page.getByRole("textbox", { name: "Start writing…" });
      const height = () => area.evaluate((element) => element.getBoundingClientRect().height);
      expect(await height()).toBeGreaterThanOrEqual(64);
      const empty = await height();
      await area.fill("one\ntwo\nthree\nfour\nfive\nsix");
      expect(await height()).toBeGreaterThan(empty);
      await area.fill("");
      expect(await height()).toBe(empty);
    });
  });

  describe("when the theme switches to dark", () => {
    it("recolours the page and the dot grid without a reload", async () => {
      await expect.poll(paintedDots).toBeGreaterThan(100);
      const dotColour = () =>
        page.evaluate(() => {
          const canvas = document.querySelector<HTMLCanvasElement>("[data-slot=dot-grid-background]")!;
          const context = canvas.getContext("2d")!;
          return context.fillStyle;
        });
      const lightDots = await dotColour();

      await page.getByRole("switch", { name: "Dark" }).click();
      expect(await bodyBackground()).toBe("oklch(0.1776 0 0)");
      expect(await page.evaluate(() => document.documentElement.className)).toContain("dark");
      const card = page.locator("[data-slot=card]").first();
      expect(await card.evaluate((element) => getComputedStyle(element).backgroundColor)).toBe("oklch(0.2134 0 0)");
      expect(lightDots).toBe("rgba(0, 0, 0, 0.7)");
      await expect.poll(dotColour).toBe("rgba(255, 255, 255, 0.7)");
      await expect.poll(paintedDots).toBeGreaterThan(100);
    });
  });

  describe("when the user switches the language", () => {
    it("shows every text in the new language at once and remembers it", async () => {
      await page.getByRole("combobox", { name: "Interface language" }).click();
      await page.getByRole("option", { name: "Polski" }).click();

      await page.getByRole("heading", { level: 1, name: "Start" }).waitFor();
      expect(await page.evaluate(() => document.documentElement.lang)).toBe("pl");
      expect(await page.getByRole("button", { name: "Zapisz" }).count()).toBe(1);
      expect(await page.getByText("3 elementy").count()).toBe(1);

      await page.reload();
      await page.getByRole("heading", { level: 1, name: "Start" }).waitFor();
      expect(await page.evaluate(() => localStorage.getItem("ulmio:interface-locale"))).toBe("pl");
    });

    it("falls back to English for texts a language lacks", async () => {
      await page.getByRole("combobox", { name: "Interface language" }).click();
      await page.getByRole("option", { name: "Русский" }).click();
      await page.getByRole("heading", { level: 1, name: "Главная" }).waitFor();
      expect(await page.getByText("Failed to initialize").count()).toBe(1);
    });
  });
});
