import { describe, expect, it } from "vitest";
import { formatCount } from "..";

describe("counted nouns", () => {
  it.each([
    ["en", 1, "note", "1 note"],
    ["en", 0, "note", "0 notes"],
    ["en", 1, "entry", "1 entry"],
    ["en", 2, "transaction", "2 transactions"],
    ["de", 1, "transaction", "1 Buchung"],
    ["de", 3, "entry", "3 Einträge"],
    ["pl", 2, "note", "2 notatki"],
    ["pl", 5, "note", "5 notatek"],
    ["pl", 22, "task", "22 zadania"],
    ["ru", 21, "entry", "21 запись"],
    ["ru", 11, "entry", "11 записей"],
    ["fr", 0, "note", "0 note"],
    ["ja", 1, "image", "1 枚の画像"],
    ["en", 1200, "memory", "1,200 memories"],
  ] as const)("%s %i %s → %s", (locale, count, noun, expected) => {
    expect(formatCount(locale, count, noun)).toBe(expected);
  });
});
