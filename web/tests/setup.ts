import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach, vi } from "vitest";

// A wait ends when what it waits for comes true; its limit only ends one that never does. The
// libraries' 1 s default is too short on a busy two-core machine, where one render of a whole
// screen can take longer than that.
const waitLimitMs = 15_000;
configure({ asyncUtilTimeout: waitLimitMs });
const waitFor = vi.waitFor;
vi.waitFor = (callback, options) => waitFor(callback, typeof options === "number" ? options : { timeout: waitLimitMs, ...options });

afterEach(() => {
  cleanup();
});
