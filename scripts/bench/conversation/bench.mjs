#!/usr/bin/env node
// Benchmarks of the assistant conversation:
//  1. `readChatStream` on a 5 MB newline-delimited JSON stream and a 5 MB server-sent-event
//     stream, beside a plain TextDecoder + line split of the same bytes;
//  2. the chat screen in Chromium: time to first paint of a 2,000-message conversation beside a
//     20-message one, and frame times while scrolling the long one.
// Run from anywhere after `npm ci` in web/:  node scripts/bench/conversation/bench.mjs [--json]
import { createRequire } from "node:module";
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const webRoot = resolve(here, "../../../web");
const requireFromWeb = createRequire(join(webRoot, "package.json"));
const load = (name) => import(pathToFileURL(requireFromWeb.resolve(name)).href);
const { build, preview } = await load("vite");
const playwright = await load("playwright-core");
const chromium = playwright.chromium ?? playwright.default.chromium;

const asJson = process.argv.includes("--json");
const configFile = join(webRoot, "vite.config.ts");
const CHROMIUM_ARGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: pick(0.5), p95: pick(0.95), max: sorted.at(-1), count: sorted.length };
};

async function scratch(prefix) {
  // Under web/node_modules so that imports resolve like the application's.
  await mkdir(join(webRoot, "node_modules/.cache"), { recursive: true });
  return mkdtemp(join(webRoot, "node_modules/.cache", prefix));
}

// ---------------------------------------------------------------- stream reader

const WORDS = ["the", "reply", "streams", "in", "small", "pieces,", "Grüße", "日本語", "🌍", "and", "`code`", "**bold**"];

function makeStream(kind, targetBytes) {
  const parts = [];
  let size = 0;
  let i = 0;
  while (size < targetBytes) {
    const delta = `${WORDS[i % WORDS.length]} ${WORDS[(i * 7) % WORDS.length]} `;
    const record = JSON.stringify(kind === "ndjson" ? { type: "text_delta", delta } : { delta });
    const text = kind === "ndjson" ? `${record}\n` : `event: response.output_text.delta\ndata: ${record}\n\n`;
    parts.push(text);
    size += Buffer.byteLength(text);
    i++;
  }
  const bytes = new TextEncoder().encode(parts.join(""));
  // Network-sized reads of uneven length, so records and characters straddle chunk ends.
  const chunks = [];
  for (let at = 0, n = 0; at < bytes.length; n++) {
    const length = 8192 + ((n * 4099) % 8192);
    chunks.push(bytes.subarray(at, at + length));
    at += length;
  }
  return { bytes: bytes.length, chunks, records: i };
}

function bodyOf(chunks) {
  let index = 0;
  return new ReadableStream({
    pull(controller) {
      if (index < chunks.length) controller.enqueue(chunks[index++]);
      else controller.close();
    },
  });
}

/** The plain way: decode, split at newlines, keep the tail. Nothing parsed. */
async function baseline(chunks) {
  const decoder = new TextDecoder();
  const reader = bodyOf(chunks).getReader();
  let tail = "";
  let lines = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    const parts = (tail + decoder.decode(value, { stream: true })).split("\n");
    tail = parts.pop();
    lines += parts.length;
  }
  tail += decoder.decode();
  if (tail) lines++;
  return lines;
}

/** The plain way with each JSON record parsed, for scale. */
async function baselineWithJson(chunks) {
  const decoder = new TextDecoder();
  const reader = bodyOf(chunks).getReader();
  let tail = "";
  let records = 0;
  const take = (line) => {
    const at = line.startsWith("data: ") ? 6 : line.startsWith("{") ? 0 : -1;
    if (at >= 0) {
      JSON.parse(line.slice(at));
      records++;
    }
  };
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    const parts = (tail + decoder.decode(value, { stream: true })).split("\n");
    tail = parts.pop();
    parts.forEach(take);
  }
  take(tail + decoder.decode());
  return records;
}

async function loadStreamModule() {
  const work = await scratch("bench-conversation-stream-");
  try {
    // The reader alone, built as the application builds it (minified, the same target).
    const result = await build({
      root: webRoot,
      configFile: false,
      logLevel: "error",
      build: {
        write: false,
        minify: true,
        lib: { entry: join(webRoot, "src/conversation/stream.ts"), formats: ["es"], fileName: "stream" },
      },
    });
    const outputs = (Array.isArray(result) ? result : [result]).flatMap((r) => r.output);
    let entry = null;
    for (const output of outputs) {
      if (output.type !== "chunk") continue;
      await writeFile(join(work, output.fileName), output.code);
      if (output.isEntry) entry = output.fileName;
    }
    return { module: await import(pathToFileURL(join(work, entry)).href), work };
  } catch (error) {
    await rm(work, { recursive: true, force: true });
    throw error;
  }
}

async function streamThroughput() {
  const { module, work } = await loadStreamModule();
  try {
    const results = {};
    for (const kind of ["ndjson", "sse"]) {
      const stream = makeStream(kind, 5 * 1024 * 1024);
      // The three runs alternate, so that load from elsewhere on the machine falls on each alike.
      let events = 0;
      const samples = { reader: [], plain: [], plainJson: [] };
      const runs = {
        reader: async () => {
          events = 0;
          await module.readChatStream(bodyOf(stream.chunks), () => events++);
        },
        plain: () => baseline(stream.chunks),
        plainJson: () => baselineWithJson(stream.chunks),
      };
      for (let round = 0; round < 28; round++) {
        for (const [name, run] of Object.entries(runs)) {
          const start = performance.now();
          await run();
          if (round >= 3) samples[name].push(performance.now() - start);
        }
      }
      if (events !== stream.records) throw new Error(`${kind}: ${events} events for ${stream.records} records`);
      const reader = stats(samples.reader);
      const plain = stats(samples.plain);
      const plainJson = stats(samples.plainJson);
      results[kind] = {
        megabytes: stream.bytes / 1048576,
        records: stream.records,
        chunks: stream.chunks.length,
        reader,
        baseline: plain,
        baselineWithJson: plainJson,
        ratio: reader.median / plain.median,
        ratioToJsonBaseline: reader.median / plainJson.median,
      };
    }
    return results;
  } finally {
    await rm(work, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------- chat screen in Chromium

const PAGE_HTML = `<!doctype html>
<html lang="en"><head><meta charset="UTF-8" /><title>conversation bench</title></head>
<body><div id="root" style="height:100vh"></div><script type="module" src="./main.tsx"></script></body></html>
`;

function pageMain() {
  const src = (path) => JSON.stringify(join(webRoot, "src", path));
  return `
import { createRoot } from "react-dom/client";
import ${src("styles/globals.css")};
import { I18nProvider } from ${src("shell/i18n/index.ts")};
import { ChatScreen } from ${src("conversation/chat-screen.tsx")};

const REPLY = [
  "Here is a plan with a few steps:",
  "",
  "1. **Collect** the files in \`~/Documents/trip\`.",
  "2. Compare the *prices* and the dates.",
  "3. Book the cheaper option.",
  "",
  "\`\`\`ts",
  "const total = items.reduce((sum, item) => sum + item.price, 0);",
  "console.log(total.toFixed(2));",
  "\`\`\`",
  "",
  "| city | nights |",
  "| --- | --- |",
  "| Lisbon | 3 |",
  "| Porto | 2 |",
].join("\\n");

function messagesFor(id, count) {
  const list = [];
  const start = Date.parse("2026-01-01T00:00:00Z");
  for (let i = 0; i < count; i++) {
    const user = i % 2 === 0;
    list.push({
      id: \`\${id}-m\${i}\`,
      conversationId: id,
      role: user ? "user" : "assistant",
      content: user ? \`Question number \${i}: what should I do next with the trip files?\` : \`Answer \${i}. \${REPLY}\`,
      attachments: [],
      tools: user || i % 10 !== 1 ? [] : [{ id: \`t\${i}\`, name: "browser_snapshot", status: "complete", detail: "Read the page" }],
      status: "complete",
      model: user ? undefined : "Default",
      createdAt: new Date(start + i * 60000).toISOString(),
    });
  }
  return list;
}

const MESSAGES = { short: messagesFor("short", 20), long: messagesFor("long", 2000) };
const now = new Date().toISOString();
const client = {
  fetchConversations: async () => [
    { id: "short", title: "Short conversation", createdAt: now, updatedAt: now },
    { id: "long", title: "Long conversation", createdAt: now, updatedAt: now },
  ],
  fetchProjects: async () => [],
  fetchMessages: async (id) => MESSAGES[id] ?? [],
  postConversation: async () => { throw new Error("not in the bench"); },
  patchConversationTitle: async () => { throw new Error("not in the bench"); },
  patchConversationProject: async () => { throw new Error("not in the bench"); },
  removeConversation: async () => {},
  postProject: async () => { throw new Error("not in the bench"); },
  patchProjectName: async () => { throw new Error("not in the bench"); },
  removeProject: async () => {},
  streamChatReply: async () => {},
};

createRoot(document.getElementById("root")).render(
  <I18nProvider><ChatScreen client={client} /></I18nProvider>,
);
`;
}

async function findHtml(dir) {
  for (const entry of await readdir(dir, { withFileTypes: true, recursive: true })) {
    const folder = entry.parentPath ?? entry.path;
    if (entry.isFile() && entry.name === "index.html" && folder.includes("bench-conversation-page-")) return join(folder, entry.name);
  }
  throw new Error("no page in the build");
}

async function chatScreen() {
  const work = await scratch("bench-conversation-page-");
  const outDir = await mkdtemp(join(tmpdir(), "ulmio-bench-conversation-"));
  let server;
  let browser;
  try {
    await writeFile(join(work, "index.html"), PAGE_HTML);
    await writeFile(join(work, "main.tsx"), pageMain());
    await build({
      root: webRoot,
      configFile,
      logLevel: "error",
      build: { outDir, emptyOutDir: true, rollupOptions: { input: { bench: join(work, "index.html") } } },
    });
    const pagePath = relative(outDir, await findHtml(outDir));
    server = await preview({
      root: webRoot,
      configFile,
      logLevel: "error",
      build: { outDir },
      preview: { host: "127.0.0.1", port: 0, open: false },
    });
    const { port } = server.httpServer.address();
    browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });

    // Opening a conversation: from the click on its row to the first frame drawn with its
    // newest message on screen. Each sample runs in a fresh page, alternating the two.
    const open = async (id, count) => {
      const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
      page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
      await page.goto(`http://127.0.0.1:${port}/${pagePath}`);
      await page.locator(`[data-conversation-id="${id}"] button`).first().waitFor();
      const time = await page.evaluate(async ({ id, last }) => {
        const row = document.querySelector(`[data-conversation-id="${id}"] button`);
        const start = performance.now();
        row.click();
        await new Promise((done) => {
          const check = () => (document.querySelector(`[data-message-id="${id}-m${last}"]`) ? done() : requestAnimationFrame(check));
          check();
        });
        await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
        return performance.now() - start;
      }, { id, last: count - 1 });
      return { page, time };
    };

    const firstPaint = { short: [], long: [] };
    for (let round = 0; round < 12; round++) {
      for (const [id, count] of [["short", 20], ["long", 2000]]) {
        const { page, time } = await open(id, count);
        if (round >= 2) firstPaint[id].push(time);
        await page.close();
      }
    }

    // Scrolling the long conversation from its end towards its start, at a wheel's pace
    // (40 px per frame, 2,400 px/s) and fast (120 px per frame).
    const scroll = {};
    for (const step of [40, 120]) {
      const { page } = await open("long", 2000);
      const frames = await page.evaluate(async (step) => {
        const log = document.querySelector('[role="log"]');
        const deltas = [];
        let last = performance.now();
        await new Promise((done) => {
          const tick = () => {
            const at = performance.now();
            deltas.push(at - last);
            last = at;
            log.scrollTop -= step;
            if (deltas.length < 600 && log.scrollTop > 0) requestAnimationFrame(tick);
            else done();
          };
          requestAnimationFrame(tick);
        });
        return { deltas: deltas.slice(1), rendered: log.querySelectorAll("[data-message-id]").length };
      }, step);
      await page.close();
      scroll[step] = { ...stats(frames.deltas), renderedMessages: frames.rendered };
    }

    const short = stats(firstPaint.short);
    const long = stats(firstPaint.long);
    return {
      firstPaint: { short, long, ratio: long.median / short.median },
      scroll,
    };
  } finally {
    await browser?.close();
    await server?.close();
    await rm(work, { recursive: true, force: true });
    await rm(outDir, { recursive: true, force: true });
  }
}

const ms = (value) => `${value.toFixed(1)} ms`;
const stream = process.argv.includes("--screen-only") ? {} : await streamThroughput();
const screen = process.argv.includes("--stream-only") ? null : await chatScreen();

if (asJson) {
  console.log(JSON.stringify({ stream, screen }, null, 2));
} else {
  for (const [kind, r] of Object.entries(stream)) {
    console.log(`readChatStream, ${r.megabytes.toFixed(1)} MB ${kind} (${r.records} records in ${r.chunks} chunks, Node ${process.version})`);
    console.log(`  readChatStream              median ${ms(r.reader.median)}, p95 ${ms(r.reader.p95)}  (${(r.megabytes / (r.reader.median / 1000)).toFixed(0)} MB/s)`);
    console.log(`  TextDecoder + line split    median ${ms(r.baseline.median)}, p95 ${ms(r.baseline.p95)}`);
    console.log(`  the same + JSON.parse       median ${ms(r.baselineWithJson.median)}, p95 ${ms(r.baselineWithJson.p95)}`);
    console.log(`  ratio to the plain split    ${r.ratio.toFixed(2)}x  (to split + JSON.parse: ${r.ratioToJsonBaseline.toFixed(2)}x)`);
  }
  if (!screen) process.exit(0);
  const fp = screen.firstPaint;
  console.log("Chat screen in Chromium (headless, no GPU), production build, 1280x900");
  console.log(`  open 20 messages            median ${ms(fp.short.median)}, p95 ${ms(fp.short.p95)}`);
  console.log(`  open 2,000 messages         median ${ms(fp.long.median)}, p95 ${ms(fp.long.p95)}  (ratio ${fp.ratio.toFixed(2)}x)`);
  for (const [step, r] of Object.entries(screen.scroll)) {
    console.log(`  scroll ${step.padStart(3)} px/frame        frame median ${ms(r.median)}, p95 ${ms(r.p95)}, max ${ms(r.max)} over ${r.count} frames (${r.renderedMessages} messages in the document)`);
  }
}
