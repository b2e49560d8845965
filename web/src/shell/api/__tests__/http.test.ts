import { beforeEach, describe, expect, it, vi } from "vitest";

const { invoke } = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock("../invoke", () => ({ invoke }));

import { fetch as shellFetch } from "../http";

const HEAD = { status: 200, statusText: "OK", url: "https://service.test/a", headers: [["content-type", "text/plain"]], rid: 7 };

/** The shell's answers: the head, then the body reads in order. */
function shellAnswers(reads: { data: string; done: boolean }[], head: Record<string, unknown> = HEAD) {
  const queue = [...reads];
  invoke.mockImplementation(async (command: string) => {
    if (command === "plugin:http|fetch") return 7;
    if (command === "plugin:http|fetch_send") return head;
    if (command === "plugin:http|fetch_read_body") {
      const next = queue.shift();
      if (!next) throw new Error("read after the end");
      return next;
    }
    throw new Error(`unexpected ${command}`);
  });
}

beforeEach(() => {
  invoke.mockReset();
});

describe("shell fetch body", () => {
  it.each([
    [
      "the end comes alone",
      [
        { data: btoa("hel"), done: false },
        { data: btoa("lo"), done: false },
        { data: "", done: true },
      ],
    ],
    [
      "the last data comes with the end",
      [
        { data: btoa("hel"), done: false },
        { data: btoa("lo"), done: true },
      ],
    ],
    ["the whole body comes with the end", [{ data: btoa("hello"), done: true }]],
  ])("reads every byte and stops at the end when %s", async (_case, reads) => {
    shellAnswers(reads);
    const response = await shellFetch("https://service.test/a");
    expect(await response.text()).toBe("hello");
    const readsMade = invoke.mock.calls.filter(([command]) => command === "plugin:http|fetch_read_body").length;
    expect(readsMade).toBe(reads.length);
  });

  it.each([
    ["a body", 200, btoa("hello"), "hello"],
    ["an empty body", 200, "", ""],
    ["a status that has no body", 204, "", ""],
  ])("takes %s that came whole with the head without reading", async (_case, status, body, text) => {
    shellAnswers([], { ...HEAD, status, body });
    const response = await shellFetch("https://service.test/a");
    expect(response.status).toBe(status);
    expect(await response.text()).toBe(text);
    expect(invoke.mock.calls.map(([command]) => command)).toEqual(["plugin:http|fetch", "plugin:http|fetch_send"]);
  });
});
