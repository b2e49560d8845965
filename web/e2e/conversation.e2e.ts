// The chat screen in Chromium against the real development service: streaming in each of the
// three dialects, a broken stream, an attachment, and renaming and moving a conversation.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { build, preview, type PreviewServer } from "vite";
import { launchChromium, webRoot } from "./browser";

const serviceRoot = join(webRoot, "..", "devservice");
let service: ChildProcess;
let serviceUrl = "";
let serviceOutput = "";
let scratch = "";
let ca: Buffer;
let pageServer: PreviewServer;
let pageUrl = "";
let browser: Browser;
let context: BrowserContext;
let page: Page;

function call(method: string, path: string, body?: unknown, headers: Record<string, string> = {}) {
  return new Promise<{ status: number; body: any; headers: Record<string, unknown> }>((resolve, reject) => {
    const req = request(new URL(path, serviceUrl), { method, ca, headers: { "content-type": "application/json", ...headers } }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (d) => (text += d));
      res.on("end", () => {
        let value: unknown = text;
        try {
          value = text === "" ? null : JSON.parse(text);
        } catch {
          // not JSON
        }
        resolve({ status: res.statusCode ?? 0, body: value, headers: res.headers });
      });
    });
    req.on("error", reject);
    if (body !== undefined) req.write(typeof body === "string" ? body : JSON.stringify(body));
    req.end();
  });
}

/** Signs the ready account in through the frontend API, as the app does; gives a token minter. */
async function signIn(): Promise<() => Promise<string>> {
  const password = /ready account.*password (\S+)/.exec(serviceOutput)?.[1];
  if (!password) throw new Error(`no ready account in:\n${serviceOutput}`);
  let client = "";
  const fapi = async (method: string, path: string, form: Record<string, string> = {}) => {
    const override = method === "POST" ? "" : `&_method=${method}`;
    const answer = await call("POST", `${path}?_is_native=1${override}`, new URLSearchParams(form).toString(), {
      "content-type": "application/x-www-form-urlencoded",
      authorization: client,
    });
    if (typeof answer.headers.authorization === "string" && answer.headers.authorization) client = answer.headers.authorization;
    return answer.body;
  };
  const signIn = (await fapi("POST", "/v1/client/sign_ins", { strategy: "password", identifier: "ready@ulmio.test", password })).response;
  const emailId = signIn.supported_second_factors[0].email_address_id;
  await fapi("POST", `/v1/client/sign_ins/${signIn.id}/prepare_second_factor`, { strategy: "email_code", email_address_id: emailId });
  const code = (await call("GET", "/__control/auth/code?email=ready%40ulmio.test")).body.code;
  const done = (await fapi("POST", `/v1/client/sign_ins/${signIn.id}/attempt_second_factor`, { strategy: "email_code", code })).response;
  const session = done.created_session_id;
  return async () => (await fapi("POST", `/v1/client/sessions/${session}/tokens`)).jwt;
}

let token: () => Promise<string>;
const authed = async () => ({ authorization: `Bearer ${await token()}` });

beforeAll(async () => {
  // Built each time: a stale build would lack this tree's service modules.
  execFileSync("npm", ["run", "build", "--silent"], { cwd: serviceRoot, stdio: "inherit" });
  scratch = mkdtempSync(join(tmpdir(), "ulmio-conversation-e2e-"));
  // A free port and a certificate of its own: this service instance is the test's alone.
  service = spawn(
    process.execPath,
    [
      join(serviceRoot, "dist", "src", "main.js"),
      "--port",
      "0",
      "--data-dir",
      join(scratch, "data"),
      "--certificate",
      join(scratch, "tls", "certificate.pem"),
      "--exit-with-stdin",
    ],
    { stdio: ["pipe", "pipe", "pipe"] },
  );
  service.stdout!.setEncoding("utf8");
  service.stderr!.on("data", (d) => (serviceOutput += d));
  serviceUrl = await new Promise<string>((resolve, reject) => {
    service.stdout!.on("data", (d: string) => {
      serviceOutput += d;
      const url = /listening on (https:\/\/\S+)/.exec(serviceOutput)?.[1];
      if (url) resolve(url);
    });
    service.once("exit", (code) => reject(new Error(`the service ended (${code}):\n${serviceOutput}`)));
  });
  ca = readFileSync(join(scratch, "tls", "certificate.pem"));
  token = await signIn();

  const outDir = join(scratch, "page");
  const configFile = join(webRoot, "vite.config.ts");
  await build({
    root: webRoot,
    configFile,
    logLevel: "error",
    build: { outDir, emptyOutDir: true, rollupOptions: { input: { conversation: join(webRoot, "e2e/conversation-page/index.html") } } },
  });
  pageServer = await preview({
    root: webRoot,
    configFile,
    logLevel: "error",
    build: { outDir },
    preview: { host: "127.0.0.1", port: 0, strictPort: false, open: false },
  });
  const address = pageServer.httpServer.address();
  if (!address || typeof address === "string") throw new Error("the page server has no port");
  pageUrl = `http://127.0.0.1:${address.port}/e2e/conversation-page/index.html`;
  browser = await launchChromium();
}, 180_000);

afterAll(async () => {
  await browser?.close();
  await pageServer?.close();
  service?.stdin?.end();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

beforeEach(async () => {
  await context?.close();
  context = await browser.newContext({ ignoreHTTPSErrors: true, locale: "en-US", viewport: { width: 1280, height: 900 } });
  page = await context.newPage();
  await page.exposeFunction("testSessionToken", () => token());
  await page.addInitScript((url) => (window.testServiceUrl = url), serviceUrl);
  await page.goto(pageUrl);
  await page.getByRole("textbox", { name: "Message Ulmio" }).waitFor();
});

const composer = () => page.getByRole("textbox", { name: "Message Ulmio" });
const log = () => page.getByRole("log");
const lastReply = () => page.locator('[data-message-id^="assistant-"]').last();

async function send(text: string) {
  await composer().fill(text);
  await composer().press("Enter");
}

async function conversations() {
  return (await call("GET", "/api/chat/conversations?limit=100", undefined, await authed())).body.conversations as any[];
}

describe("the chat against the development service", () => {
  for (const dialect of ["sse", "ndjson", "json"] as const) {
    it(`streams a reply in ${dialect}`, async () => {
      await call("POST", "/__control/chat/settings", { dialect, delayMs: dialect === "json" ? 0 : 30 });
      // Every state the reply shows on its way, as the document records it.
      await page.evaluate(() => {
        const seen: string[] = ((window as unknown as { seen: string[] }).seen = []);
        new MutationObserver(() => {
          const reply = [...document.querySelectorAll('[data-message-id^="assistant-"]')].pop();
          const stop = document.querySelector('button[aria-label="Stop response"]') ? "stop" : "send";
          if (reply) seen.push(`${reply.getAttribute("data-status")} ${stop} ${reply.textContent?.length ?? 0}`);
        }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      });
      await send(`Hello over ${dialect} 🌍`);
      await log().getByText(`Hello over ${dialect} 🌍`, { exact: true }).waitFor();
      await expect.poll(() => lastReply().getAttribute("data-status"), { timeout: 30_000 }).toBe("complete");
      const seen = await page.evaluate(() => (window as unknown as { seen: string[] }).seen);
      const streaming = new Set(seen.filter((entry) => entry.startsWith("streaming stop")).map((entry) => entry.split(" ")[2]));
      // A streamed dialect shows the text growing under a stop button; one JSON body arrives whole.
      // How many steps show depends on how the machine batches the chunks: on a busy one several
      // arrive in one read, so growing means at least two lengths, not a count of frames.
      if (dialect === "json") expect(streaming.size).toBe(0);
      else expect(streaming.size).toBeGreaterThan(1);
      expect(seen[0]).toMatch(/^pending stop/);
      await expect.poll(() => lastReply().locator("strong").first().textContent()).toBe(`Hello over ${dialect} 🌍`);
      expect(await lastReply().textContent()).toContain("Medium reasoning");
      await page.getByRole("heading", { level: 1, name: `Hello over ${dialect} 🌍` }).waitFor();
    });
  }

  it("shows a broken stream's error, keeps what arrived, and sends again", async () => {
    await call("POST", "/__control/chat/settings", { dialect: "ndjson", delayMs: 0 });
    await send("/cut");
    await expect.poll(() => lastReply().getAttribute("data-status"), { timeout: 30_000 }).toBe("error");
    await lastReply().getByText("Response interrupted").waitFor();
    expect(await lastReply().textContent()).toContain("You said:");

    await lastReply().hover();
    await lastReply().getByRole("button", { name: "Send again" }).click();
    await expect.poll(() => page.locator('[data-message-id^="assistant-"]').count()).toBe(2);
    await expect.poll(() => lastReply().getAttribute("data-status"), { timeout: 30_000 }).toBe("error");
    expect(await page.locator('[data-side="user"]').count()).toBe(2);
  });

  it("attaches a picked file and sends it with the message", async () => {
    await call("POST", "/__control/chat/settings", { dialect: "sse", delayMs: 0 });
    await page.evaluate(() => window.testPickedFiles.push({ path: "/home/me/report.pdf", size: 5 * 1048576 }));
    await page.getByRole("button", { name: "Attach files" }).click();
    await page.locator('[data-slot="composer-attachment"]', { hasText: "report.pdf" }).getByText("5.0 MB").waitFor();
    await send("Summarise the report");
    await expect.poll(() => lastReply().getAttribute("data-status"), { timeout: 30_000 }).toBe("complete");
    await lastReply().getByText("Look at report.pdf").waitFor();
    expect(await page.locator('[data-slot="composer-attachment"]').count()).toBe(0);

    const mine = (await conversations()).find((c) => c.title === "Summarise the report");
    const stored = (await call("GET", `/api/chat/conversations/${mine.id}/messages`, undefined, await authed())).body.messages;
    expect(stored[0].parts).toEqual([
      { type: "file", name: "report.pdf", path: "/home/me/report.pdf", mime_type: "application/pdf", size: 5 * 1048576 },
    ]);
  });

  it("renders a reply's code, math and diagram from bundled assets and none of its HTML or script links", async () => {
    await call("POST", "/__control/chat/settings", { dialect: "sse", delayMs: 0 });
    const outside: string[] = [];
    page.on("request", (r) => {
      if (!r.url().startsWith("http://127.0.0.1") && !r.url().startsWith(serviceUrl) && !r.url().startsWith("data:")) outside.push(r.url());
    });
    await send(
      [
        "/markdown ## Result",
        "```python",
        "def area(r):",
        "    return 3.14 * r ** 2",
        "```",
        "$$E = mc^2$$",
        "```mermaid",
        "graph TD; Start-->Done",
        "```",
        '[click](javascript:alert(1)) <img src="https://tracker.invalid/x.png" onerror="alert(2)">',
      ].join("\n"),
    );
    await expect.poll(() => lastReply().getAttribute("data-status"), { timeout: 30_000 }).toBe("complete");
    const reply = lastReply();
    await reply.locator("code.hljs.language-python .hljs-keyword").first().waitFor();
    await reply.locator(".katex .katex-html").first().waitFor();
    const diagram = reply.locator('img[data-slot="markdown-diagram"]');
    await diagram.waitFor({ timeout: 60_000 });
    expect(await diagram.getAttribute("src")).toMatch(/^data:image\/svg\+xml/);
    expect(await diagram.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBeGreaterThan(0);
    expect(await reply.locator("a").count()).toBe(0);
    expect(await reply.locator("img:not([data-slot])").count()).toBe(0);
    expect(await reply.textContent()).toContain('<img src="https://tracker.invalid/x.png"');
    // KaTeX's fonts come from the page's own assets.
    expect(await page.evaluate(() => document.fonts.check("16px KaTeX_Main"))).toBe(true);
    expect(outside).toEqual([]);
  });

  it("follows a growing reply at the end and offers a way back after scrolling up", async () => {
    await call("POST", "/__control/chat/settings", { dialect: "ndjson", delayMs: 5 });
    const distanceToEnd = () => page.getByRole("log").evaluate((log) => log.scrollHeight - log.scrollTop - log.clientHeight);
    const lines = Array.from({ length: 80 }, (_, i) => `Line ${i + 1} of a long reply.`).join("\n\n");
    await send(`/markdown ${lines}`);
    await expect.poll(() => lastReply().getAttribute("data-status"), { timeout: 30_000 }).toBe("complete");
    await expect.poll(distanceToEnd).toBeLessThan(48);

    await page.getByRole("log").hover();
    await page.mouse.wheel(0, -1500);
    const back = page.getByRole("button", { name: "Scroll to the latest message" });
    await back.waitFor();
    expect(await distanceToEnd()).toBeGreaterThan(48);
    await back.click();
    await expect.poll(distanceToEnd).toBeLessThan(48);
    await back.waitFor({ state: "detached" });
  });

  it("renames a conversation and moves it into a new project", async () => {
    await call("POST", "/__control/chat/settings", { dialect: "ndjson", delayMs: 0 });
    await send("Plan the move");
    await expect.poll(() => lastReply().getAttribute("data-status"), { timeout: 30_000 }).toBe("complete");
    const row = page.locator("[data-conversation-id]", { hasText: "Plan the move" });
    const id = await row.getAttribute("data-conversation-id");

    await row.hover();
    await page.getByRole("button", { name: "More options for Plan the move" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    const field = page.getByRole("textbox", { name: "Conversation title" });
    await field.fill("Moving house");
    await field.press("Enter");
    await expect.poll(async () => (await conversations()).find((c) => c.id === id)?.title).toBe("Moving house");

    await page.getByRole("button", { name: "Create project" }).click();
    await page.getByRole("textbox", { name: "Project name" }).fill("Home");
    await page.getByRole("button", { name: "Create", exact: true }).click();
    await page.locator("[data-project-id]", { hasText: "Home" }).waitFor();

    const renamed = page.locator(`[data-conversation-id="${id}"]`);
    await renamed.hover();
    await page.getByRole("button", { name: "More options for Moving house" }).click();
    await page.getByRole("menuitem", { name: "Move to project" }).click();
    await page.getByRole("menuitem", { name: "Home" }).click();
    const projectId = await page.locator("[data-project-id]", { hasText: "Home" }).getAttribute("data-project-id");
    await expect.poll(async () => (await conversations()).find((c) => c.id === id)?.project_id).toBe(projectId);
    await page.locator(`[data-project-id="${projectId}"] [data-conversation-id="${id}"]`).waitFor();
  });
});
