import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DESKTOP_ID_STORAGE_KEY, forgetDesktopId, getDesktopId } from "../desktop-id";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

beforeEach(() => {
  forgetDesktopId();
  localStorage.clear();
});
afterEach(() => vi.restoreAllMocks());

describe("getDesktopId", () => {
  it.each([
    ["abcdefg", "too short"],
    ["abcd.efgh", "a full stop"],
    ["a".repeat(129), "too long"],
    ["", "empty"],
  ])("replaces a stored %j (%s) by a new UUID and stores it", (stored) => {
    localStorage.setItem(DESKTOP_ID_STORAGE_KEY, stored);
    const id = getDesktopId();
    expect(id).toMatch(UUID);
    expect(localStorage.getItem(DESKTOP_ID_STORAGE_KEY)).toBe(id);
  });

  it("uses a valid stored id trimmed, leaving the stored text as it was", () => {
    localStorage.setItem(DESKTOP_ID_STORAGE_KEY, "  desk_0001-a  ");
    expect(getDesktopId()).toBe("desk_0001-a");
    expect(localStorage.getItem(DESKTOP_ID_STORAGE_KEY)).toBe("  desk_0001-a  ");
  });

  it("keeps one id for the page's life, also when storage fails", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    const id = getDesktopId();
    expect(id).toMatch(UUID);
    expect(getDesktopId()).toBe(id);
  });
});
