import { describe, expect, it } from "vitest";
import { nameWithVisibleText } from "../user-button-name";

describe("a button's name holds what it shows", () => {
  it.each([
    ["RU", "Open user menu", "RU, Open user menu"],
    ["  R U ", "Open user menu", "R U, Open user menu"],
    ["", "Open user menu", "Open user menu"],
    ["Talk live", "Talk live now", "Talk live now"],
    ["ru", "RU, Open user menu", "RU, Open user menu"],
    ["RU", "", "RU"],
  ])("shows %j, named %j → %j", (visible, label, expected) => {
    expect(nameWithVisibleText(visible, label)).toBe(expected);
  });
});
