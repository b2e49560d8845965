import { describe, expect, it } from "vitest";
import { cn } from "../cn";
import { buttonVariants } from "../button";

describe("cn", () => {
  it("joins texts, lists and conditional entries and drops empty values", () => {
    expect(cn("a", ["b", ["c"]], { d: true, e: false }, undefined, null, false, "")).toBe("a b c d");
  });

  it.each([
    ["px-3 py-2", "px-6", "py-2 px-6"],
    ["bg-primary hover:bg-primary/80", "bg-secondary", "hover:bg-primary/80 bg-secondary"],
    ["h-9 text-sm", "text-base", "h-9 text-base"],
    ["rounded-4xl", "rounded-none", "rounded-none"],
  ])("lets the later utility win: %s + %s", (kit, caller, merged) => {
    expect(cn(kit, caller)).toBe(merged);
  });

  it("replaces a default button's side padding with a caller's px-6 instead of adding to it", () => {
    const classes = cn(buttonVariants(), "px-6").split(" ");
    expect(classes).toContain("px-6");
    expect(classes).not.toContain("px-3");
    // The paddings kept for leading and trailing icons are other variants, not the plain padding.
    expect(classes.filter((c) => /^p[xl r]?-/.test(c))).toEqual(["px-6"]);
  });
});
