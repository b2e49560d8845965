import "fake-indexeddb/auto";
import { configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configureServiceClient, resetServiceClient } from "@/shell/service/client";
import { I18nProvider } from "@/shell/i18n";
import { readReferenceFiles, repeatTurn } from "../actions";
import { generateImage } from "../client";
import ImageScreen from "../image-screen";
import { useImageStore } from "../image-store";
import type { ImageTurn } from "../types";

// Menus, dialogs and typing take their time on a busy machine; no step here waits on the clock.
vi.setConfig({ testTimeout: 60_000 });
configure({ asyncUtilTimeout: 20_000 });

vi.mock("@/shell/api/clipboard", () => ({ writeText: vi.fn(async () => {}) }));

const PNG_HEAD = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const png = (name: string) => new File([new Uint8Array([...PNG_HEAD, 1, 2, 3])], name, { type: "image/png" });

let bodies: Array<Record<string, unknown>>;

function serviceAnswers(reply: (body: Record<string, unknown>) => Response | Promise<Response>) {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (_url: string, init: RequestInit) => {
      const body = JSON.parse(String(init.body));
      bodies.push(body);
      return reply(body);
    }),
  );
}

beforeEach(() => {
  bodies = [];
  useImageStore.getState().clear();
  configureServiceClient({ baseUrl: "https://svc.test", authHeaders: () => ({ Authorization: "Bearer t" }) });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  resetServiceClient();
});

describe("generateImage", () => {
  it("sends defaults and answers the base64 image", async () => {
    serviceAnswers(() => new Response(JSON.stringify({ b64_json: "QUJD" })));
    await expect(generateImage({ prompt: "cat" })).resolves.toBe("QUJD");
    expect(bodies[0]).toEqual({ prompt: "cat", images: [], mask: null, size: "auto", quality: "auto", background: "auto" });
  });

  it.each([
    [() => new Response("<html>", { status: 200 }), "The image service returned an invalid response. Please try again."],
    [() => new Response("<html>", { status: 502 }), "Image generation failed (502). Please try again."],
    [() => new Response(JSON.stringify({ detail: { code: 1 } }), { status: 400 }), "Image generation failed (400). Please try again."],
    [() => new Response(JSON.stringify({ detail: "Prompt refused" }), { status: 400 }), "Prompt refused"],
    [() => new Response(JSON.stringify({ b64_json: "" })), "The image service returned no image. Please try again."],
    [() => new Response(JSON.stringify({})), "The image service returned no image. Please try again."],
  ])("words failures (%#)", async (reply, message) => {
    serviceAnswers(reply);
    await expect(generateImage({ prompt: "cat" })).rejects.toThrow(message);
  });

  it("fails after 165 s, also while the body is still arriving", async () => {
    vi.useFakeTimers();
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_url: string, init: RequestInit) => {
        const body = new ReadableStream({
          start(controller) {
            controller.enqueue(new TextEncoder().encode('{"b64'));
            init.signal!.addEventListener("abort", () => controller.error(new DOMException("aborted", "AbortError")));
          },
        });
        return new Response(body);
      }),
    );
    const check = expect(generateImage({ prompt: "slow" })).rejects.toThrow("Image generation timed out. Please try again.");
    await vi.advanceTimersByTimeAsync(166_000);
    await check;
  });
});

describe("reference files", () => {
  it("reads only as many as fit under five, and refuses other types and disguised files", async () => {
    const seven = Array.from({ length: 7 }, (_, i) => png(`p${i}.png`));
    const read = await readReferenceFiles(seven, 3);
    expect(read.dataUrls).toHaveLength(2);
    expect(read.dataUrls[0]).toMatch(/^data:image\/png;base64,/);

    const odd = await readReferenceFiles(
      [new File(["GIF89a"], "a.gif", { type: "image/gif" }), new File(["<svg/>"], "b.png", { type: "image/png" }), png("ok.png")],
      0,
    );
    expect(odd.dataUrls).toHaveLength(1);
    expect(odd.refused).toHaveLength(2);
  });

  it("refuses a file over 20 MB without reading it", async () => {
    const big = png("big.png");
    Object.defineProperty(big, "size", { value: 21 * 1024 * 1024 });
    const read = await readReferenceFiles([big], 0);
    expect(read.dataUrls).toEqual([]);
    expect(read.refused[0]).toMatch(/larger than 20 MB/);
  });
});

describe("ImageScreen", () => {
  it("generates a turn from the prompt, with the chosen size, and shows the image", async () => {
    serviceAnswers(() => new Response(JSON.stringify({ b64_json: "iVBORw0KGgo=" })));
    const user = userEvent.setup();
    render(
      <I18nProvider>
        <ImageScreen />
      </I18nProvider>,
    );
    await user.click(screen.getByRole("button", { name: "A cozy reading nook with warm afternoon light" }));
    await user.selectOptions(screen.getByRole("combobox", { name: "Size" }), "1536x1024");
    await user.type(screen.getByRole("textbox", { name: "Prompt" }), "{Enter}");
    const turn = await screen.findByTestId("image-turn");
    await waitFor(() => expect(turn).toHaveAttribute("data-status", "done"));
    expect(within(turn).getByRole("img", { name: "A cozy reading nook with warm afternoon light" })).toHaveAttribute(
      "src",
      "data:image/png;base64,iVBORw0KGgo=",
    );
    expect(bodies[0]).toMatchObject({ prompt: "A cozy reading nook with warm afternoon light", size: "1536x1024" });
    expect(screen.getByRole("textbox", { name: "Prompt" })).toHaveValue("");
  });

  it("shows a failure as text with Retry, which generates a copy", async () => {
    let fail = true;
    serviceAnswers(() =>
      fail
        ? new Response(JSON.stringify({ detail: "<b>Refused</b>" }), { status: 400 })
        : new Response(JSON.stringify({ b64_json: "QQ==" })),
    );
    const user = userEvent.setup();
    render(
      <I18nProvider>
        <ImageScreen />
      </I18nProvider>,
    );
    await user.type(screen.getByRole("textbox", { name: "Prompt" }), "a dog{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent("<b>Refused</b>");
    fail = false;
    await user.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(useImageStore.getState().turns.map((t) => t.status)).toEqual(["error", "done"]));
  });

  it("attaches references through the file input, at most five", async () => {
    const user = userEvent.setup();
    render(
      <I18nProvider>
        <ImageScreen />
      </I18nProvider>,
    );
    await user.upload(
      screen.getByTestId("reference-input"),
      Array.from({ length: 7 }, (_, i) => png(`p${i}.png`)),
    );
    await waitFor(() => expect(screen.getAllByRole("img", { name: /^Reference/ })).toHaveLength(5));
    expect(screen.getByRole("button", { name: "Max 5 references" })).toBeDisabled();
    expect(screen.getByRole("textbox", { name: "Prompt" })).toHaveAttribute("placeholder", "Describe the edit…");
  });
});

describe("repeatTurn", () => {
  it("sends the background auto when the turn was transparent", async () => {
    serviceAnswers(() => new Response(JSON.stringify({ b64_json: "QQ==" })));
    const turn: ImageTurn = {
      id: "a",
      prompt: "p",
      referenceDataUrls: ["data:image/png;base64,UkVG"],
      maskDataUrl: "data:image/png;base64,TUFTSw==",
      resultDataUrl: "data:image/png;base64,QQ==",
      status: "done",
      size: "1024x1024",
      quality: "high",
      background: "transparent",
      createdAt: "2026-01-01T00:00:00.000Z",
    };
    useImageStore.getState().addTurn(turn);
    await repeatTurn(turn);
    expect(bodies[0]).toEqual({ prompt: "p", images: ["UkVG"], mask: "TUFTSw==", size: "1024x1024", quality: "high", background: "auto" });
    const [, copy] = useImageStore.getState().turns;
    expect(copy).toMatchObject({ status: "done", background: "auto" });
    expect(copy.id).not.toBe("a");
  });
});
