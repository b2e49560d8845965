import { describe, expect, it } from "vitest";
import { relativeTimeFrom } from "../relative-time";

describe("relative times of notes", () => {
  const threeMinutesAgo = () => new Date(Date.now() - 3 * 60_000 - 5_000);
  it.each([
    { locale: "en", expected: "3 minutes ago" },
    { locale: "pl", expected: "3 minuty temu" },
    { locale: "de", expected: "3 minutes ago" },
    { locale: "ja", expected: "3 minutes ago" },
  ])("in $locale read $expected", ({ locale, expected }) => {
    expect(relativeTimeFrom(threeMinutesAgo(), locale)).toBe(expected);
  });

  it("is empty for an unreadable instant", () => {
    expect(relativeTimeFrom("yesterday-ish", "en")).toBe("");
  });
});
