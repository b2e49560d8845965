import { fileURLToPath } from "node:url";
import { chromium, type Browser } from "playwright-core";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build, preview, type PreviewServer } from "vite";

export const webRoot = fileURLToPath(new URL("..", import.meta.url));

export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Debian's Chromium; playwright gives every launch a fresh profile directory of its own. */
export function launchChromium(): Promise<Browser> {
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
}

/**
 * Builds one test page of gallery/ (never part of the application build) in production mode into a
 * throwaway folder and serves it on a free local port.
 */
export async function startHarnessServer(
  page: string,
  alias: Record<string, string> = {},
): Promise<{ server: PreviewServer; url: string; outDir: string }> {
  const outDir = await mkdtemp(join(tmpdir(), "ulmio-harness-"));
  const configFile = fileURLToPath(new URL("../vite.config.ts", import.meta.url));
  await build({
    root: webRoot,
    configFile,
    logLevel: "error",
    // Modules a page replaces with its own stand-ins (the sign-in library, for one).
    resolve: { alias },
    build: {
      outDir,
      emptyOutDir: true,
      rollupOptions: { input: { harness: join(webRoot, "gallery", page) } },
    },
  });
  const server = await preview({
    root: webRoot,
    configFile,
    logLevel: "error",
    build: { outDir },
    preview: { host: "127.0.0.1", port: 0, strictPort: false, open: false },
  });
  const address = server.httpServer.address();
  if (!address || typeof address === "string") throw new Error("the harness server has no port");
  return { server, url: `http://127.0.0.1:${address.port}/gallery/${page}`, outDir };
}

/** The kit gallery: every part of the kit on one page. */
export function startGalleryServer() {
  return startHarnessServer("index.html");
}

export async function stopGalleryServer(gallery: { server: PreviewServer; outDir: string } | undefined) {
  if (!gallery) return;
  await gallery.server.close();
  await rm(gallery.outDir, { recursive: true, force: true });
}
