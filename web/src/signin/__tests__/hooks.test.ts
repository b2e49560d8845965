import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A fresh page for each case: what the page knows of the native half's header starts empty.
let beforeRequest: typeof import("../hooks").beforeRequest;
let afterResponse: typeof import("../hooks").afterResponse;
let initializeNative: typeof import("@/shell/api/clerk").initializeNative;

// The native half's header store, behind the IPC scheme.
let stored: string | null = null;
const calls: Array<{ command: string; args: unknown }> = [];

beforeEach(async () => {
  vi.resetModules();
  ({ beforeRequest, afterResponse } = await import("../hooks"));
  ({ initializeNative } = await import("@/shell/api/clerk"));
  stored = null;
  calls.length = 0;
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      const command = decodeURIComponent(url.slice("ipc://localhost/".length));
      const args = JSON.parse(init.body as string);
      calls.push({ command, args });
      if (command === "plugin:clerk|get_client_authorization_header") return new Response(JSON.stringify(stored));
      if (command === "plugin:clerk|set_client_authorization_header") {
        stored = args.header;
        return new Response("null");
      }
      if (command === "plugin:clerk|initialize") {
        // The native half's first load: its answers may bring another header.
        stored = "from-load";
        return new Response(JSON.stringify({ environment: {}, client: {}, publishableKey: "pk_test" }));
      }
      return new Response(JSON.stringify(`Command ${command} not found`), { status: 404 });
    }),
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function sdkRequest() {
  return {
    url: new URL("https://fapi.test/v1/client?__clerk_api_version=2025-11-10"),
    headers: new Headers(),
    credentials: "include" as RequestCredentials,
  };
}

describe("the request hook", () => {
  it("reads the stored header once, and then knows what this page set", async () => {
    const gets = () => calls.filter((c) => c.command === "plugin:clerk|get_client_authorization_header").length;
    stored = "client-token";
    for (let i = 0; i < 3; i++) await beforeRequest(sdkRequest());
    expect(gets()).toBe(1);
    await afterResponse(sdkRequest(), { headers: new Headers({ authorization: "rotated" }), payload: null });
    const request = sdkRequest();
    await beforeRequest(request);
    expect(request.headers.get("authorization")).toBe("rotated");
    expect(gets()).toBe(1);
  });

  it("sends a native client's request: no credentials, _is_native, the stored header and the markers", async () => {
    stored = "client-token";
    const request = sdkRequest();
    await beforeRequest(request);
    expect(request.credentials).toBe("omit");
    expect(request.url.searchParams.get("_is_native")).toBe("1");
    expect(request.url.searchParams.get("__clerk_api_version")).toBe("2025-11-10");
    expect(Object.fromEntries(request.headers)).toEqual({
      authorization: "client-token",
      "x-mobile": "1",
      "x-no-origin": "1",
      "x-native-fetch": "1",
    });
  });

  it("sends an empty authorization header when none is stored", async () => {
    const request = sdkRequest();
    await beforeRequest(request);
    expect(request.headers.get("authorization")).toBe("");
  });

  it("fails the request when the header cannot be read", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response(JSON.stringify("store broken"), { status: 500 })),
    );
    await expect(beforeRequest(sdkRequest())).rejects.toBe("store broken");
  });
});

describe("the response hook", () => {
  it("hands a returned authorization header to the native half", async () => {
    await afterResponse(sdkRequest(), { headers: new Headers({ authorization: "new-token" }), payload: null });
    expect(stored).toBe("new-token");
  });

  it("hands over only a header that is not the one the native half holds", async () => {
    const sets = () => calls.filter((c) => c.command === "plugin:clerk|set_client_authorization_header").length;
    stored = "client-token";
    await beforeRequest(sdkRequest());
    await afterResponse(sdkRequest(), { headers: new Headers({ authorization: "client-token" }), payload: null });
    expect(sets()).toBe(0);

    await afterResponse(sdkRequest(), { headers: new Headers({ authorization: "rotated" }), payload: null });
    await afterResponse(sdkRequest(), { headers: new Headers({ authorization: "rotated" }), payload: null });
    expect(stored).toBe("rotated");
    expect(sets()).toBe(1);

    // The native half loads again (only then does it change the header of its own accord): the
    // next request reads it again, and a returned header that differs is handed over.
    await initializeNative();
    const request = sdkRequest();
    await beforeRequest(request);
    expect(request.headers.get("authorization")).toBe("from-load");
    await afterResponse(sdkRequest(), { headers: new Headers({ authorization: "rotated" }), payload: null });
    expect(stored).toBe("rotated");
    expect(sets()).toBe(2);
  });

  it("leaves the stored header alone when the response has none", async () => {
    stored = "kept";
    await afterResponse(sdkRequest(), { headers: new Headers(), payload: { errors: [] } });
    expect(stored).toBe("kept");
    expect(calls).toEqual([]);
  });

  it("warns when there is no response", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await afterResponse(sdkRequest(), undefined);
    expect(warn).toHaveBeenCalledWith("No response in Fapi call", {});
  });

  it("explains a disabled native API in three lines", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await afterResponse(sdkRequest(), { headers: new Headers(), payload: { errors: [{ code: "native_api_disabled" }] } });
    const lines = String(error.mock.calls[0]?.[0]).split("\n");
    expect(lines).toHaveLength(3);
    expect(lines[0]).toBe("The Native API is disabled for this instance.");
    expect(lines[1]).toBe("Go to Clerk Dashboard > Configure > Native applications to enable it.");
  });
});
