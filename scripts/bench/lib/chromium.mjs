// What the benchmarks that run the web UI in Chromium share: vite and Playwright from web/'s
// own packages, the system Chromium started the same way, and a page of the web UI built and
// served on a free loopback port.
import { createRequire } from "node:module";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const webRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../../web");
const requireFromWeb = createRequire(join(webRoot, "package.json"));

/** A package as web/ resolves it. */
export const loadFromWeb = (name) => import(pathToFileURL(requireFromWeb.resolve(name)).href);

export const vite = await loadFromWeb("vite");
const { build, preview } = vite;
export const configFile = join(webRoot, "vite.config.ts");
const playwright = await loadFromWeb("playwright-core");
const chromium = playwright.chromium ?? playwright.default.chromium;

export const CHROMIUM_ARGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

/** The system Chromium, headless, as every bench starts it. */
export function launchChromium() {
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
}

/**
 * Builds the web UI with one HTML entry (`page`, relative to web/) and serves it on 127.0.0.1.
 * Resolves with the page's address and a `close` that stops the server and removes the build.
 * `alias` replaces modules with the page's own stand-ins (the sign-in library, for one).
 */
export async function servePage(page, alias = {}) {
  const outDir = await mkdtemp(join(tmpdir(), "ulmio-bench-"));
  const input = { [page.replace(/\W+/g, "-")]: join(webRoot, page) };
  await build({ root: webRoot, configFile, logLevel: "error", resolve: { alias }, build: { outDir, emptyOutDir: true, rollupOptions: { input } } });
  const server = await preview({ root: webRoot, configFile, logLevel: "error", build: { outDir }, preview: { host: "127.0.0.1", port: 0, open: false } });
  const url = `http://127.0.0.1:${server.httpServer.address().port}/${page}`;
  return {
    url,
    async close() {
      await new Promise((done) => server.httpServer.close(done));
      await rm(outDir, { recursive: true, force: true });
    },
  };
}
