import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The shell's HTTP plugin is faked: the bridge hands marked requests to it.
const shellFetch = vi.fn(async () => new Response("from the shell"));
vi.mock("@/shell/api/http", () => ({ fetch: shellFetch }));

// The page's own fetch, captured by the bridge when its module loads.
const pageFetch = vi.fn(async () => new Response("from the page"));

async function loadBridge() {
  vi.resetModules();
  vi.stubGlobal("fetch", pageFetch);
  return import("../fetch-bridge");
}

const IPC_HTTP_FETCH = "ipc://localhost/plugin%3Ahttp%7Cfetch";

function ipcBody(headers: unknown, extra: Record<string, unknown> = {}) {
  return JSON.stringify({ clientConfig: { method: "GET", url: "https://fapi.test/v1/client", headers, ...extra } });
}

beforeEach(() => {
  shellFetch.mockClear();
  pageFetch.mockClear();
});
afterEach(() => vi.unstubAllGlobals());

describe("bridgedFetch", () => {
  describe("the native marker", () => {
    const marked = new Headers({ "x-native-fetch": "1" });
    const cases: Array<[string, RequestInfo, RequestInit | undefined, boolean]> = [
      ["a header collection", "https://fapi.test/v1/client", { headers: marked }, true],
      ["a list with the exact name", "https://fapi.test/v1/client", { headers: [["x-native-fetch", "1"]] }, true],
      ["a list with another spelling", "https://fapi.test/v1/client", { headers: [["X-Native-Fetch", "1"]] }, false],
      ["a plain object", "https://fapi.test/v1/client", { headers: { "x-native-fetch": "1" } }, true],
      ["a plain object with an empty value", "https://fapi.test/v1/client", { headers: { "x-native-fetch": "" } }, false],
      ["a request object and no init headers", new Request("https://fapi.test/v1/client", { headers: marked }), undefined, true],
      [
        "a request object while init brings its own headers",
        new Request("https://fapi.test/v1/client", { headers: marked }),
        { headers: { accept: "application/json" } },
        false,
      ],
      ["no headers at all", "https://fapi.test/v1/client", {}, false],
    ];
    it.each(cases)("given %s, goes through the shell: %s", async (_what, input, init, viaShell) => {
      const { bridgedFetch } = await loadBridge();
      const response = await bridgedFetch(input, init);
      expect(await response.text()).toBe(viaShell ? "from the shell" : "from the page");
      expect(shellFetch).toHaveBeenCalledTimes(viaShell ? 1 : 0);
    });
  });

  describe("the shell HTTP plugin's own IPC call", () => {
    it("gets the page's user agent and an empty origin when the request asked for no origin", async () => {
      const { bridgedFetch } = await loadBridge();
      await bridgedFetch(IPC_HTTP_FETCH, {
        method: "POST",
        body: ipcBody(
          [
            ["x-no-origin", "1"],
            ["authorization", "abc"],
          ],
          { data: null },
        ),
      });
      const sent = JSON.parse((pageFetch.mock.calls[0] as unknown as [string, RequestInit])[1].body as string);
      expect(sent).toEqual({
        clientConfig: {
          method: "GET",
          url: "https://fapi.test/v1/client",
          data: null,
          headers: [
            ["x-no-origin", "1"],
            ["authorization", "abc"],
            ["User-Agent", navigator.userAgent],
            ["Origin", ""],
          ],
        },
      });
    });

    it("keeps the page's origin otherwise, and the other members of init", async () => {
      const { bridgedFetch } = await loadBridge();
      await bridgedFetch(new URL(IPC_HTTP_FETCH), { method: "POST", body: ipcBody([]), keepalive: true });
      const init = (pageFetch.mock.calls[0] as unknown as [URL, RequestInit])[1];
      expect(init.keepalive).toBe(true);
      expect(JSON.parse(init.body as string).clientConfig.headers).toEqual([
        ["User-Agent", navigator.userAgent],
        ["Origin", window.location.origin],
      ]);
    });

    it.each([
      ["a body without clientConfig", JSON.stringify({ other: 1 }), "no clientConfig"],
      ["a clientConfig that is a list", JSON.stringify({ clientConfig: [] }), "no clientConfig"],
      ["headers that are not a list", ipcBody({ a: "b" }), "no headers"],
      ["a three-element header entry", ipcBody([["a", "b", "c"]]), "no headers"],
      ["a header value that is not text", ipcBody([["a", 1]]), "no headers"],
    ])("rejects %s", async (_what, body, error) => {
      const { bridgedFetch } = await loadBridge();
      await expect(bridgedFetch(IPC_HTTP_FETCH, { method: "POST", body })).rejects.toThrow(error);
      expect(pageFetch).not.toHaveBeenCalled();
    });

    it("leaves other IPC calls and bodies that are not text alone", async () => {
      const { bridgedFetch } = await loadBridge();
      const other = { method: "POST", body: "not json" };
      await bridgedFetch("ipc://localhost/plugin%3Ahttp%7Cfetch_send", other);
      const bytes = { method: "POST", body: new Uint8Array([1]) };
      await bridgedFetch(IPC_HTTP_FETCH, bytes);
      expect(pageFetch.mock.calls).toEqual([
        ["ipc://localhost/plugin%3Ahttp%7Cfetch_send", other],
        [IPC_HTTP_FETCH, bytes],
      ]);
    });
  });

  it("is installed once per page", async () => {
    const { installFetchBridge, bridgedFetch } = await loadBridge();
    installFetchBridge();
    expect(globalThis.fetch).toBe(bridgedFetch);
    globalThis.fetch = pageFetch;
    installFetchBridge();
    expect(globalThis.fetch).toBe(pageFetch);
  });
});
