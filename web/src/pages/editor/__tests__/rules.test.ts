import { afterEach, describe, expect, it, vi } from "vitest";
import { generateHTML, generateJSON } from "@tiptap/core";
import { editorExtensions } from "../extensions";
import { imageFileRejection, isAllowedImageSrc, MAX_IMAGE_BYTES, randomImageId, resizedImage } from "../images";
import { isAllowedLinkHref } from "../links";
import { createDeliveryThrottle } from "../throttle";
import { shortcutSymbols, tooltipText } from "../shortcuts";

describe("links", () => {
  it.each([
    ["https://example.com/a?b=c", true],
    ["http://example.com", true],
    ["mailto:someone@example.com", true],
    ["tel:+48123456789", true],
    ["javascript:alert(1)", false],
    ["JavaScript:alert(1)", false],
    ["java\tscript:alert(1)", false],
    ["  javascript:alert(1)", false],
    ["data:text/html,<script>alert(1)</script>", false],
    ["vbscript:msgbox(1)", false],
    ["file:///etc/passwd", false],
    ["ftp://example.com", false],
    ["example.com", false],
    ["", false],
  ])("%s is allowed: %s", (href, allowed) => {
    expect(isAllowedLinkHref(href)).toBe(allowed);
  });
});

describe("images", () => {
  it.each([
    { type: "image/png", size: MAX_IMAGE_BYTES, rejection: null },
    { type: "image/png", size: MAX_IMAGE_BYTES + 1, rejection: "size" },
    { type: "image/svg+xml", size: 10, rejection: null },
    { type: "application/pdf", size: 10, rejection: "type" },
    { type: "", size: 10, rejection: "type" },
  ])("a $type file of $size bytes: $rejection", ({ type, size, rejection }) => {
    expect(imageFileRejection({ type, size })).toBe(rejection);
  });

  it.each([
    ["https://example.com/cat.png", true],
    ["data:image/png;base64,AAAA", true],
    ["blob:http://localhost/1234", true],
    ["javascript:alert(1)", false],
    ["data:text/html;base64,AAAA", false],
    ["/relative.png", false],
  ])("source %s is allowed: %s", (src, allowed) => {
    expect(isAllowedImageSrc(src)).toBe(allowed);
  });

  it("gives ids of up to 9 lower-case letters and digits", () => {
    for (let i = 0; i < 50; i++) expect(randomImageId()).toMatch(/^[a-z0-9]{1,9}$/);
  });

  it.each([
    { name: "grows by twice the travel", start: 300, travel: 50, ratio: 2, max: 800, expected: { width: 400, height: 200 } },
    { name: "never below 120 by 120", start: 300, travel: -500, ratio: 1, max: 800, expected: { width: 120, height: 120 } },
    { name: "never wider than the editor", start: 300, travel: 500, ratio: 4, max: 700, expected: { width: 700, height: 175 } },
    { name: "never higher than 600", start: 300, travel: 500, ratio: 1, max: 1000, expected: { width: 600, height: 600 } },
  ])("resizing $name", ({ start, travel, ratio, max, expected }) => {
    expect(resizedImage({ startWidth: start, travel, aspectRatio: ratio, maxWidth: max })).toEqual(expected);
  });
});

describe("pasted HTML through the editor's schema", () => {
  const extensions = editorExtensions("");
  const roundTrip = (html: string) => generateHTML(generateJSON(html, extensions), extensions);

  it.each([
    { name: "a script", html: "<p>hi</p><script>alert(1)</script>", forbidden: /<script|alert/i },
    {
      name: "an event handler",
      html: '<p onclick="alert(1)">hi <img src="https://example.com/x.png" onerror="alert(2)"></p>',
      forbidden: /onclick|onerror|alert/i,
    },
    { name: "a javascript: link", html: '<p><a href="javascript:alert(1)">click</a></p>', forbidden: /javascript:|href/i },
    {
      name: "an obfuscated javascript: link",
      html: '<p><a href="jav&#x09;ascript:alert(1)">click</a></p>',
      forbidden: /javascript|ascript:|href/i,
    },
    { name: "a javascript: image source", html: '<p><img src="javascript:alert(1)"></p>', forbidden: /<img|javascript/i },
    {
      name: "an iframe and a style block",
      html: '<iframe src="https://evil.example"></iframe><style>body{display:none}</style><p>text</p>',
      forbidden: /iframe|<style|display/i,
    },
    {
      name: "a form with a button",
      html: '<form action="https://evil.example"><button formaction="javascript:alert(1)">go</button></form>',
      forbidden: /<form|<button|javascript/i,
    },
  ])("drops $name", ({ html, forbidden }) => {
    expect(roundTrip(html)).not.toMatch(forbidden);
  });

  it("keeps allowed links, formatting, colours and images", () => {
    const html = roundTrip(
      '<h2>Title</h2><p><strong>bold</strong> <a href="https://example.com" target="_blank">site</a> <a href="mailto:a@b.c">mail</a> <span style="color: var(--mt-accent-bold-blue)">blue</span></p><img src="data:image/png;base64,AAAA" width="200" height="100">',
    );
    expect(html).toContain("<h2>Title</h2>");
    expect(html).toContain("<strong>bold</strong>");
    expect(html).toContain('href="https://example.com"');
    expect(html).toContain('href="mailto:a@b.c"');
    expect(html).toContain("var(--mt-accent-bold-blue)");
    expect(html).toMatch(/<img[^>]+src="data:image\/png;base64,AAAA"[^>]*width="200"/);
  });
});

describe("delivering changes", () => {
  afterEach(() => vi.useRealTimers());

  it("delivers the first change of a burst at once and only the last one when the delay has passed", () => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    const delivered: string[] = [];
    const deliver = createDeliveryThrottle<string>(500, (value) => delivered.push(value));
    vi.setSystemTime(1000);
    deliver("a");
    vi.setSystemTime(1100);
    deliver("ab");
    vi.setSystemTime(1300);
    deliver("abc");
    expect(delivered).toEqual(["a"]);
    vi.advanceTimersByTime(199);
    expect(delivered).toEqual(["a"]);
    vi.advanceTimersByTime(1);
    expect(delivered).toEqual(["a", "abc"]);
  });

  it("holds a change that comes too soon after the first drawing", () => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    const delivered: string[] = [];
    const deliver = createDeliveryThrottle<string>(500, (value) => delivered.push(value));
    vi.setSystemTime(100);
    deliver("x");
    expect(delivered).toEqual([]);
    vi.advanceTimersByTime(400);
    expect(delivered).toEqual(["x"]);
  });

  it("with no delay delivers every change", () => {
    const delivered: number[] = [];
    const deliver = createDeliveryThrottle<number>(0, (value) => delivered.push(value));
    deliver(1);
    deliver(2);
    expect(delivered).toEqual([1, 2]);
  });
});

describe("shortcut labels", () => {
  it.each([
    { mac: true, expected: ["⌘", "⌥", "⇧", "B"] },
    { mac: false, expected: ["Ctrl", "Alt", "Shift", "B"] },
  ])("on macOS $mac", ({ mac, expected }) => {
    expect(shortcutSymbols(["Mod", "Alt", "Shift", "B"], mac)).toEqual(expected);
  });
  it("join the label and the symbols with blanks", () => {
    expect(tooltipText("Bold", ["Mod", "B"])).toMatch(/^Bold (Ctrl|⌘) B$/);
  });
});
