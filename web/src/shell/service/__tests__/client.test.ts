import { afterEach, describe, expect, it, vi } from "vitest";
import {
  configureServiceClient,
  createServiceClient,
  desktopIdHeader,
  resetServiceClient,
  serviceClient,
  serviceHeaders,
  serviceUrl,
} from "../client";
import { replyFailure } from "../reply";

afterEach(() => {
  resetServiceClient();
  vi.unstubAllGlobals();
});

describe("the service client", () => {
  it.each([
    ["https://svc.test", "https://svc.test/api/x"],
    ["https://svc.test/", "https://svc.test/api/x"],
    ["https://svc.test/base//", "https://svc.test/base/api/x"],
    ["", "/api/x"],
  ])("joins %j and a path with one /", (baseUrl, url) => {
    configureServiceClient({ baseUrl });
    expect(serviceUrl("/api/x")).toBe(url);
  });

  it("keeps the configured parts until reset, and sends the bearer and desktop id it is given", async () => {
    configureServiceClient({ baseUrl: "https://svc.test/", authHeaders: () => ({ Authorization: "Bearer t" }) });
    configureServiceClient({ desktopId: () => "desk-1" });
    expect(serviceClient().baseUrl).toBe("https://svc.test");
    expect(await serviceHeaders()).toEqual({ "Content-Type": "application/json", Authorization: "Bearer t" });
    expect(desktopIdHeader()).toEqual({ "X-Ulmio-Desktop-Id": "desk-1" });
    resetServiceClient();
    expect(await serviceHeaders()).toEqual({ "Content-Type": "application/json" });
  });

  it("calls the page's fetch at request time, unbound", async () => {
    const client = createServiceClient({ baseUrl: "https://svc.test" });
    const fetch = vi.fn(function (this: unknown, _input: RequestInfo | URL, _init?: RequestInit) {
      expect(this).toBeUndefined();
      return Promise.resolve(new Response(null, { status: 204 }));
    });
    vi.stubGlobal("fetch", fetch);
    await client.fetch(serviceUrl("/a", client));
    await createServiceClient({ fetch }).fetch("/b");
    expect(fetch.mock.calls.map((call) => call[0] as string)).toEqual(["https://svc.test/a", "/b"]);
  });
});

describe("replyFailure", () => {
  const reply = (body: string | null, status: number) => new Response(body, { status });
  it.each([
    [reply('{"detail":"Voice is not enabled"}', 401), undefined, "Voice is not enabled"],
    [reply('{"detail":""}', 500), undefined, "Request failed: 500"],
    [reply('{"detail":["x"]}', 422), undefined, "Request failed: 422"],
    [reply("not json", 502), undefined, "Request failed: 502"],
    [reply(null, 503), (status: number) => `Token request failed: ${status}`, "Token request failed: 503"],
  ])("words reply %# from its detail, else the fallback", async (response, fallback, text) => {
    expect((await replyFailure(response, fallback)).message).toBe(text);
  });
});
