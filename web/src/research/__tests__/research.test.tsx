import { act, configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configureServiceClient, resetServiceClient } from "@/shell/service/client";
import { I18nProvider } from "@/shell/i18n";
import { runResearch, sourceHost } from "../client";
import ResearchScreen from "../research-screen";

vi.mock("@/shell/api/opener", async (original) => ({
  ...(await original<typeof import("@/shell/api/opener")>()),
  openUrl: async (url: string | URL) => void opened.push(String(url)),
}));

// Menus, dialogs and typing take their time on a busy machine; no step here waits on the clock.
vi.setConfig({ testTimeout: 60_000 });
configure({ asyncUtilTimeout: 20_000 });

vi.mock("@/shell/api/clipboard", () => ({ writeText: vi.fn(async () => {}) }));

let opened: string[];
let bodies: unknown[];

function answerWith(reply: () => Response | Promise<Response>) {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (_url: string, init: RequestInit) => {
      bodies.push(JSON.parse(String(init.body)));
      return reply();
    }),
  );
}

beforeEach(() => {
  opened = [];
  bodies = [];
  configureServiceClient({ baseUrl: "https://svc.test/", authHeaders: () => ({ Authorization: "Bearer t" }) });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  resetServiceClient();
});

describe("runResearch", () => {
  it("sends the query and mode with the bearer header", async () => {
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ answer: "A", sources: [{ title: "T", url: "https://x.test" }] })));
    vi.stubGlobal("fetch", fetchMock);
    await expect(runResearch("q", "deep")).resolves.toEqual({ answer: "A", sources: [{ title: "T", url: "https://x.test" }] });
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("https://svc.test/api/research/run");
    expect(init.headers).toEqual({ "Content-Type": "application/json", Authorization: "Bearer t" });
    expect(JSON.parse(String(init.body))).toEqual({ query: "q", mode: "deep" });
  });

  it.each([
    [new Response(JSON.stringify({ detail: "Provider down" }), { status: 502 }), "Provider down"],
    [new Response("oops", { status: 500 }), "Request failed: 500"],
    [new Response(JSON.stringify({ detail: "" }), { status: 429 }), "Request failed: 429"],
  ])("words a failed reply from its detail or status (%#)", async (response, message) => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => response),
    );
    await expect(runResearch("q", "web")).rejects.toThrow(message);
  });

  it("times out after 140 s without a response", async () => {
    vi.useFakeTimers();
    vi.stubGlobal(
      "fetch",
      vi.fn(
        (_url: string, init: RequestInit) =>
          new Promise((_resolve, reject) =>
            init.signal!.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))),
          ),
      ),
    );
    const result = runResearch("q", "web");
    const check = expect(result).rejects.toThrow("Research timed out. Please try again.");
    await vi.advanceTimersByTimeAsync(141_000);
    await check;
  });

  it("shows the URL itself as the host of a source that is no URL", () => {
    expect(sourceHost("https://www.example.com/a")).toBe("example.com");
    expect(sourceHost("not a url")).toBe("not a url");
  });
});

describe("ResearchScreen", () => {
  it("runs a query, shows the answer as text-only Markdown and the sources, opens only web sources", async () => {
    answerWith(
      () =>
        new Response(
          JSON.stringify({
            answer: "## Result\n\n**bold** <img src=x onerror=alert(1)>",
            sources: [
              { title: "Doc", url: "https://www.example.com/doc" },
              { title: "Odd", url: "not a url" },
              { title: "Local", url: "file:///etc/passwd" },
            ],
          }),
        ),
    );
    const user = userEvent.setup();
    const { container } = render(
      <I18nProvider>
        <ResearchScreen />
      </I18nProvider>,
    );
    await user.click(screen.getByRole("radio", { name: /Deep/ }));
    expect(screen.getByText("Powered by OpenAI")).toBeInTheDocument();
    await user.type(screen.getByRole("textbox"), "  voice agents  {Enter}");
    expect(bodies).toEqual([{ query: "voice agents", mode: "deep" }]);
    await screen.findByRole("heading", { name: "Result" });
    expect(container.querySelector("img")).toBeNull();
    const sources = screen.getByRole("region", { name: "Sources" });
    expect(within(sources).getByText("example.com")).toBeInTheDocument();
    expect(within(sources).getByText("not a url")).toBeInTheDocument();
    await user.click(within(sources).getByText("Doc"));
    await user.click(within(sources).getByText("Local"));
    expect(opened).toEqual(["https://www.example.com/doc"]);
  });

  it("slides the one mode pill under the chosen mode", async () => {
    const user = userEvent.setup();
    const { container } = render(
      <I18nProvider>
        <ResearchScreen />
      </I18nProvider>,
    );
    const pill = () => container.querySelectorAll<HTMLElement>('[data-slot="mode-pill"]');
    expect(pill()).toHaveLength(1);
    expect(pill()[0].style.transform).toBe("translateX(0%)");
    await user.click(screen.getByRole("radio", { name: /Deep/ }));
    expect(pill()[0].style.transform).toBe("translateX(400%)");
    await user.click(screen.getByRole("radio", { name: /Extract/ }));
    expect(pill()[0].style.transform).toBe("translateX(200%)");
    expect(screen.getByRole("radio", { name: /Extract/ })).toHaveAttribute("aria-checked", "true");
  });

  it("ends a failure in the error state and retries the same query; back discards the run", async () => {
    let fail = true;
    answerWith(() =>
      fail
        ? new Response(JSON.stringify({ detail: "Provider down" }), { status: 502 })
        : new Response(JSON.stringify({ answer: "Fine", sources: [] })),
    );
    const user = userEvent.setup();
    render(
      <I18nProvider>
        <ResearchScreen />
      </I18nProvider>,
    );
    await user.click(screen.getByRole("button", { name: /Top headlines today/ }));
    expect(bodies).toEqual([]);
    await user.click(screen.getByRole("button", { name: "Run" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Provider down");
    fail = false;
    await user.click(screen.getByRole("button", { name: "Try again" }));
    await screen.findByText("Fine");
    expect(bodies).toEqual([
      { query: "Top headlines today", mode: "web" },
      { query: "Top headlines today", mode: "web" },
    ]);
    await user.click(screen.getByRole("button", { name: "Back" }));
    expect(screen.getByRole("button", { name: "Run" })).toBeInTheDocument();
  });

  it("drops a reply for a run that was left", async () => {
    let release: (r: Response) => void = () => {};
    answerWith(() => new Promise<Response>((resolve) => (release = resolve)));
    const user = userEvent.setup();
    render(
      <I18nProvider>
        <ResearchScreen />
      </I18nProvider>,
    );
    await user.type(screen.getByRole("textbox"), "first{Enter}");
    await screen.findByRole("status");
    await user.click(screen.getByRole("button", { name: "Back" }));
    await act(async () => release(new Response(JSON.stringify({ answer: "Late", sources: [] }))));
    await waitFor(() => expect(screen.queryByText("Late")).not.toBeInTheDocument());
    expect(screen.getByRole("button", { name: "Run" })).toBeInTheDocument();
  });
});
