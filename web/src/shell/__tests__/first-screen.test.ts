import { afterEach, describe, expect, it, vi } from "vitest";

// Each case gets the module afresh: the wait opens once per page load.
async function freshModule() {
  vi.resetModules();
  const module = await import("../first-screen");
  let opened = false;
  void module.firstScreenPainted.then(() => (opened = true));
  const settled = async () => {
    await new Promise((next) => setTimeout(next, 0));
    return opened;
  };
  return { ...module, settled };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("the wait of the heavy modules for the first screen", () => {
  it("opens once the first screen's frame has run, not at its render", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    const { firstScreenRendered, settled } = await freshModule();
    firstScreenRendered();
    expect(await settled()).toBe(false);
    frames.forEach((frame) => frame(0));
    expect(await settled()).toBe(true);
  });

  it.each([
    ["the page is hidden when the screen renders", "hidden", false],
    ["the page is hidden before the screen's frame", "visible", true],
  ] as const)("does not wait for a frame when %s", async (_when, state, hideLater) => {
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue(state);
    const { firstScreenRendered, settled } = await freshModule();
    firstScreenRendered();
    if (hideLater) {
      visibility.mockReturnValue("hidden");
      document.dispatchEvent(new Event("visibilitychange"));
    }
    expect(await settled()).toBe(true);
  });

  it("opens at once when there is no first screen", async () => {
    const { noFirstScreen, settled } = await freshModule();
    noFirstScreen();
    expect(await settled()).toBe(true);
  });
});
