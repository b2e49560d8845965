import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Api = typeof import("../clerk");
let api: Api;

// The native half behind the IPC scheme; each call waits until the case lets it answer, in the
// order the case chooses (two calls need not arrive in the order they were made).
let stored: string | null;
let pending: Array<{ command: string; answer: () => void }>;
let gets: number;

beforeEach(async () => {
  vi.resetModules();
  api = await import("../clerk");
  stored = "at-start";
  pending = [];
  gets = 0;
  vi.stubGlobal(
    "fetch",
    vi.fn((url: string, init: RequestInit) => {
      const command = decodeURIComponent(url.slice("ipc://localhost/".length));
      const args = JSON.parse(init.body as string) as { header?: string | null };
      if (command.endsWith("get_client_authorization_header")) gets++;
      return new Promise<Response>((resolve) => {
        pending.push({
          command,
          answer: () => {
            if (command.endsWith("|set_client_authorization_header")) stored = args.header ?? null;
            if (command.endsWith("|initialize")) stored = "from-load";
            const body = command.endsWith("|initialize") ? { environment: {}, client: {}, publishableKey: "pk" } : null;
            resolve(new Response(JSON.stringify(command.endsWith("get_client_authorization_header") ? stored : body)));
          },
        });
      });
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

/** Lets the native half answer the pending calls in the given order (indexes into `pending`). */
async function answer(...order: number[]) {
  const calls = [...pending];
  pending = [];
  for (const i of order) calls[i].answer();
  await new Promise((resolve) => setTimeout(resolve, 0));
}

/** The header the next read gives, answering it when it goes to the native half. */
async function read(): Promise<string | null> {
  const header = api.getClientAuthorizationHeader();
  await new Promise((resolve) => setTimeout(resolve, 0));
  if (pending.length > 0) await answer(0);
  return header;
}

describe("what the page knows of the native half's header", () => {
  it("asks once, and knows a header it set", async () => {
    expect(await read()).toBe("at-start");
    expect(await read()).toBe("at-start");
    expect(gets).toBe(1);
    const set = api.setClientAuthorizationHeader("rotated");
    await answer(0);
    await set;
    expect(api.holdsClientAuthorizationHeader("rotated")).toBe(true);
    expect(await read()).toBe("rotated");
    expect(gets).toBe(1);
  });

  it.each([
    {
      name: "a load (initialize) of the native half",
      run: async () => {
        const init = api.initializeNative();
        await answer(0);
        await init;
      },
      after: "from-load",
    },
    {
      name: "a set that failed",
      run: async () => {
        vi.mocked(fetch).mockResolvedValueOnce(new Response(JSON.stringify("store broken"), { status: 500 }));
        await expect(api.setClientAuthorizationHeader("lost")).rejects.toBe("store broken");
      },
      after: "at-start",
    },
    {
      name: "two sets at once (either may land last)",
      run: async () => {
        const first = api.setClientAuthorizationHeader("one");
        const second = api.setClientAuthorizationHeader("two");
        await new Promise((resolve) => setTimeout(resolve, 0));
        await answer(1, 0);
        await Promise.all([first, second]);
      },
      after: "one",
    },
    {
      name: "a read the native half answered before a set, delivered after the set's answer",
      run: async () => {
        // Unknown again first, so that the read goes to the native half.
        const init = api.initializeNative();
        await answer(0);
        await init;
        let deliver!: () => void;
        vi.mocked(fetch).mockImplementationOnce(() => {
          const before = JSON.stringify(stored);
          return new Promise((resolve) => (deliver = () => resolve(new Response(before))));
        });
        const stale = api.getClientAuthorizationHeader();
        const set = api.setClientAuthorizationHeader("newer");
        await new Promise((resolve) => setTimeout(resolve, 0));
        await answer(0);
        await set;
        deliver();
        expect(await stale).toBe("from-load");
      },
      after: "newer",
      asks: false,
    },
  ])("after $name, the next read gives what the native half holds", async ({ run, after, asks = true }) => {
    expect(await read()).toBe("at-start");
    await run();
    const before = gets;
    expect(await read()).toBe(after);
    expect(gets - before).toBe(asks ? 1 : 0);
  });
});
