import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The SDK and the native half as initClerkPlugin sees them: a recording SDK class and the three
// native commands behind a fake, so what the plugin hands over can be checked.
const calls: string[] = [];
const native = {
  initialize: vi.fn(),
};
const emitAuthEvent = vi.fn();
const listenAuthEvents = vi.fn(async () => {
  calls.push("listenAuthEvents");
});

class FakeSdk {
  static created: FakeSdk[] = [];
  listeners: Array<(state: Record<string, unknown>) => void> = [];
  beforeRequest: unknown = null;
  afterResponse: unknown = null;
  loadedWith: Record<string, unknown> | null = null;
  __internal_getCachedResources?: () => Promise<{ client: unknown; environment: unknown }>;
  loadFails: Error | null = null;

  constructor(public publishableKey: string) {
    FakeSdk.created.push(this);
    calls.push(`new Clerk(${publishableKey})`);
  }
  addListener(listener: (state: Record<string, unknown>) => void) {
    this.listeners.push(listener);
    calls.push("addListener");
  }
  __internal_onBeforeRequest(hook: unknown) {
    this.beforeRequest = hook;
    calls.push("onBeforeRequest");
  }
  __internal_onAfterResponse(hook: unknown) {
    this.afterResponse = hook;
    calls.push("onAfterResponse");
  }
  async load(options: Record<string, unknown>) {
    calls.push("load");
    if (this.loadFails) throw this.loadFails;
    this.loadedWith = options;
  }
}

vi.mock("@clerk/clerk-js/no-rhc", () => ({ Clerk: FakeSdk }));
vi.mock("@clerk/ui/no-rhc", () => ({ ui: { ClerkUI: class {} } }));
vi.mock("@/shell/api/clerk", () => ({ initializeNative: () => native.initialize() }));
vi.mock("../events", () => ({ emitAuthEvent, listenAuthEvents }));
vi.mock("../fetch-bridge", () => ({ installFetchBridge: () => calls.push("installFetchBridge") }));

const reply = {
  client: { object: "client", id: "client_1", sessions: [] },
  environment: { object: "environment", id: "env_1" },
  publishableKey: "pk_test_one",
};

async function loadPlugin() {
  vi.resetModules();
  return import("../plugin");
}

beforeEach(() => {
  calls.length = 0;
  FakeSdk.created = [];
  native.initialize.mockReset().mockResolvedValue(reply);
  emitAuthEvent.mockReset();
  listenAuthEvents.mockClear();
});
afterEach(() => vi.restoreAllMocks());

describe("initClerkPlugin", () => {
  describe("given a native half that holds a client", () => {
    it("bridges fetch, creates the SDK from the stored key, hooks it and loads it, in that order", async () => {
      const { initClerkPlugin, SDK_METADATA } = await loadPlugin();
      const sdk = (await initClerkPlugin({ signInUrl: "/sign-in" })) as unknown as FakeSdk;

      expect(calls).toEqual([
        "installFetchBridge",
        "new Clerk(pk_test_one)",
        "listenAuthEvents",
        "addListener",
        "onBeforeRequest",
        "onAfterResponse",
        "load",
      ]);
      expect(sdk.loadedWith).toMatchObject({ signInUrl: "/sign-in", sdkMetadata: SDK_METADATA, standardBrowser: false });
      // The SDK can start from what the native half holds when the service cannot be reached.
      await expect(sdk.__internal_getCachedResources!()).resolves.toEqual({
        client: reply.client,
        environment: reply.environment,
      });
    });

    it("sends every change of the SDK's state to the native half, and skips a state with no client", async () => {
      const { initClerkPlugin } = await loadPlugin();
      const sdk = (await initClerkPlugin()) as unknown as FakeSdk;
      const listener = sdk.listeners[0];

      listener({ client: null, session: null, user: null, organization: null });
      expect(emitAuthEvent).not.toHaveBeenCalled();

      listener({
        client: { id: "client_1", lastActiveSessionId: null, sessions: [] },
        session: null,
        user: null,
        organization: null,
      });
      expect(emitAuthEvent).toHaveBeenCalledTimes(1);
    });
  });

  describe("when the page calls it again", () => {
    it("reuses the one SDK and adds no second listener, but refreshes the cached resources", async () => {
      const { initClerkPlugin } = await loadPlugin();
      const first = (await initClerkPlugin()) as unknown as FakeSdk;
      const newer = { ...reply, client: { ...reply.client, id: "client_2" } };
      native.initialize.mockResolvedValue(newer);
      const second = (await initClerkPlugin()) as unknown as FakeSdk;

      expect(second).toBe(first);
      expect(FakeSdk.created).toHaveLength(1);
      expect(listenAuthEvents).toHaveBeenCalledTimes(1);
      expect(first.listeners).toHaveLength(1);
      await expect(first.__internal_getCachedResources!()).resolves.toMatchObject({ client: newer.client });
    });
  });

  describe("when a step fails", () => {
    it("rejects with the native error and creates no SDK", async () => {
      native.initialize.mockRejectedValue("Failed to load Clerk client");
      const { initClerkPlugin } = await loadPlugin();
      await expect(initClerkPlugin()).rejects.toBe("Failed to load Clerk client");
      expect(FakeSdk.created).toHaveLength(0);
    });

    it("rejects with the SDK's load error, and a later call tries again on the same SDK", async () => {
      const { initClerkPlugin } = await loadPlugin();
      const failing = new Error("load failed");
      const original = FakeSdk.prototype.load;
      FakeSdk.prototype.load = async function (this: FakeSdk) {
        calls.push("load");
        throw failing;
      };
      try {
        await expect(initClerkPlugin()).rejects.toBe(failing);
      } finally {
        FakeSdk.prototype.load = original;
      }
      const sdk = (await initClerkPlugin()) as unknown as FakeSdk;
      expect(FakeSdk.created).toHaveLength(1);
      expect(sdk.loadedWith).not.toBeNull();
    });
  });
});
