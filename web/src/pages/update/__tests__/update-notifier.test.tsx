import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import { I18nProvider } from "@/shell/i18n";

const shell = vi.hoisted(() => ({
  inShell: true,
  version: "0.6.9",
  opened: [] as string[],
  toasts: [] as Array<{ title: string; options: any }>,
}));
vi.mock("@/shell/api/core", () => ({ isShell: () => shell.inShell }));
vi.mock("@/shell/api/app", () => ({ getVersion: async () => shell.version }));
vi.mock("@/shell/api/opener", () => ({ openUrl: async (url: string) => void shell.opened.push(url) }));
vi.mock("@/shell/toaster", () => ({
  toast: (title: string, options: unknown) => shell.toasts.push({ title, options }),
}));

import { isAllowedDownloadUrl, isNewerVersion, isValidUpdateManifest, parseVersion } from "../manifest";
import {
  CHECK_INTERVAL_MS,
  FIRST_CHECK_DELAY_MS,
  readUpdateState,
  resetUpdateCheckForTests,
  SNOOZE_MS,
  UPDATE_NOTIFIER_KEY,
  UpdateNotifier,
} from "../update-notifier";

const START = new Date("2026-05-01T12:00:00.000Z").getTime();
const DAY = CHECK_INTERVAL_MS;
let answer: () => Response | Promise<Response>;
const requests: string[] = [];

const manifest = (version: string, downloadUrl = "https://download.ulmio.app/Ulmio.deb") =>
  new Response(JSON.stringify({ version, downloadUrl }), { status: 200 });

function mount() {
  return render(
    <I18nProvider>
      <UpdateNotifier />
    </I18nProvider>,
  );
}
// Lets timers fire and the check's promises settle.
async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: START });
  localStorage.clear();
  localStorage.setItem("ulmio:interface-locale", "en");
  resetUpdateCheckForTests();
  shell.inShell = true;
  shell.version = "0.6.9";
  shell.opened = [];
  shell.toasts = [];
  requests.length = 0;
  answer = () => manifest("0.6.10");
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) => {
      requests.push(url);
      return answer();
    }),
  );
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("update notifier schedule", () => {
  it("checks 10 s after mount, then not again before 24 hours have passed", async () => {
    mount();
    await advance(FIRST_CHECK_DELAY_MS - 1);
    expect(requests).toHaveLength(0);
    await advance(1);
    expect(requests).toHaveLength(1);
    expect(shell.toasts).toHaveLength(1);
    expect(shell.toasts[0].title).toBe("Ulmio 0.6.10 is available");
    expect(shell.toasts[0].options).toMatchObject({ id: "ulmio-update-0.6.10", duration: Infinity });
    expect(readUpdateState()).toEqual({ lastCheckedAt: START + FIRST_CHECK_DELAY_MS });
    await advance(DAY - FIRST_CHECK_DELAY_MS); // the daily tick comes just before a full day since the check
    expect(requests).toHaveLength(1);
    await advance(DAY);
    expect(requests).toHaveLength(2);
  });

  it("sends nothing outside the desktop shell", async () => {
    shell.inShell = false;
    mount();
    await advance(2 * DAY);
    expect(requests).toHaveLength(0);
  });

  it("asks again at the next start after a check with no answer, not after an answered 404", async () => {
    answer = () => Promise.reject(new TypeError("no connection"));
    let view = mount();
    await advance(FIRST_CHECK_DELAY_MS);
    expect(readUpdateState()).toEqual({});
    view.unmount();

    answer = () => new Response("not here", { status: 404 });
    view = mount();
    await advance(FIRST_CHECK_DELAY_MS);
    expect(requests).toHaveLength(2);
    expect(readUpdateState().lastCheckedAt).toBeDefined();
    view.unmount();

    mount();
    await advance(FIRST_CHECK_DELAY_MS);
    expect(requests).toHaveLength(2);
    expect(shell.toasts).toHaveLength(0);
  });

  it("aborts a request that has no answer within 5 s and records nothing", async () => {
    answer = () => new Promise<Response>(() => {});
    (fetch as any).mockImplementation((url: string, init: RequestInit) => {
      requests.push(url);
      return new Promise((_, reject) => init.signal!.addEventListener("abort", () => reject(new Error("aborted"))));
    });
    mount();
    await advance(FIRST_CHECK_DELAY_MS + 5_000);
    expect(requests).toHaveLength(1);
    expect(readUpdateState()).toEqual({});
  });

  it("holds a version back for 5 days after Later or Download, but not a different one", async () => {
    let view = mount();
    await advance(FIRST_CHECK_DELAY_MS);
    const later = shell.toasts[0].options.cancel;
    expect(later.label).toBe("Later");
    later.onClick();
    expect(readUpdateState()).toMatchObject({ snoozedVersion: "0.6.10", snoozedUntil: Date.now() + SNOOZE_MS });
    view.unmount();

    for (let day = 1; day <= 4; day++) {
      localStorage.setItem(UPDATE_NOTIFIER_KEY, JSON.stringify({ ...readUpdateState(), lastCheckedAt: 0 }));
      view = mount();
      await advance(FIRST_CHECK_DELAY_MS);
      view.unmount();
    }
    expect(shell.toasts).toHaveLength(1);

    answer = () => manifest("v0.7.0");
    localStorage.setItem(UPDATE_NOTIFIER_KEY, JSON.stringify({ ...readUpdateState(), lastCheckedAt: 0 }));
    view = mount();
    await advance(FIRST_CHECK_DELAY_MS);
    expect(shell.toasts).toHaveLength(2);
    expect(shell.toasts[1].title).toBe("Ulmio v0.7.0 is available");
    const download = shell.toasts[1].options.action;
    download.onClick();
    expect(shell.opened).toEqual(["https://download.ulmio.app/Ulmio.deb"]);
    expect(readUpdateState().snoozedVersion).toBe("v0.7.0");
  });

  it.each([
    ["the same version", "0.6.9", "https://ulmio.app/x"],
    ["a suffix of the same version", "0.6.9-hotfix", "https://ulmio.app/x"],
    ["two-part version", "0.7", "https://ulmio.app/x"],
    ["http link", "0.7.0", "http://ulmio.app/x"],
    ["another domain", "0.7.0", "https://evil.example/ulmio.app"],
    ["a look-alike domain", "0.7.0", "https://notulmio.app/x"],
  ])("shows and opens nothing for %s", async (_what, version, downloadUrl) => {
    answer = () => manifest(version, downloadUrl);
    mount();
    await advance(FIRST_CHECK_DELAY_MS);
    expect(requests).toHaveLength(1);
    expect(shell.toasts).toHaveLength(0);
    expect(shell.opened).toHaveLength(0);
    expect(readUpdateState().lastCheckedAt).toBeDefined();
  });

  it("shows nothing for a body that is not JSON and for a malformed stored state", async () => {
    localStorage.setItem(UPDATE_NOTIFIER_KEY, "{broken");
    answer = () => new Response("<html>", { status: 200 });
    mount();
    await advance(FIRST_CHECK_DELAY_MS);
    expect(requests).toHaveLength(1);
    expect(shell.toasts).toHaveLength(0);
  });
});

describe("update manifest rules", () => {
  it.each([
    ["1.4.0", [1, 4, 0]],
    [" v1.4.0 ", [1, 4, 0]],
    ["1.4.0-beta.2", [1, 4, 0]],
    ["1.4.0+7", [1, 4, 0]],
    ["1.4", null],
    ["1.4.0.1", null],
    ["V1.4.0", null],
    ["", null],
  ])("parseVersion(%j)", (text, parts) => expect(parseVersion(text)).toEqual(parts));

  it("compares versions as numbers and ignores suffixes", () => {
    expect(isNewerVersion("0.6.10", "0.6.9")).toBe(true);
    expect(isNewerVersion("1.4.0-beta", "1.4.0")).toBe(false);
    expect(isNewerVersion("1.4.0", "1.4.0-beta")).toBe(false);
    expect(isNewerVersion("1.0.0", "junk")).toBe(false);
    expect(isNewerVersion("0.5.99", "0.6.0")).toBe(false);
  });

  it("accepts the download domain and its subdomains over HTTPS only", () => {
    expect(isAllowedDownloadUrl("https://ulmio.app/a", "ulmio.app")).toBe(true);
    expect(isAllowedDownloadUrl("https://dl.eu.ulmio.app/a", "ulmio.app")).toBe(true);
    expect(isAllowedDownloadUrl("https://ULMIO.APP/a", "ulmio.app")).toBe(true);
    expect(isAllowedDownloadUrl("https://evilulmio.app/a", "ulmio.app")).toBe(false);
    expect(isAllowedDownloadUrl("https://ulmio.app.evil.example/a", "ulmio.app")).toBe(false);
    expect(isAllowedDownloadUrl("http://ulmio.app/a", "ulmio.app")).toBe(false);
    expect(isAllowedDownloadUrl("not a url", "ulmio.app")).toBe(false);
    expect(isValidUpdateManifest(null)).toBe(false);
    expect(isValidUpdateManifest({ version: 1, downloadUrl: "https://ulmio.app/" })).toBe(false);
  });
});
