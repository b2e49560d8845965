// Bundles overhead.ts (the bridge's own modules and the development service's desktop queue)
// with the web UI's Vite for Node, and runs it. See README.md.
import { createRequire } from "node:module";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const webRoot = resolve(here, "../../../web");
const requireFromWeb = createRequire(join(webRoot, "package.json"));
const { build } = await import(pathToFileURL(requireFromWeb.resolve("vite")).href);

const out = await mkdtemp(join(tmpdir(), "ulmio-bridge-bench-"));
try {
  await build({
    root: webRoot,
    configFile: false,
    logLevel: "warn",
    resolve: { alias: { "@": join(webRoot, "src") } },
    ssr: { noExternal: true },
    build: { ssr: join(here, "overhead.ts"), outDir: out, emptyOutDir: true, minify: false, rollupOptions: { output: { entryFileNames: "overhead.mjs" } } },
  });
  const { measure } = await import(pathToFileURL(join(out, "overhead.mjs")).href);
  await measure();
} finally {
  await rm(out, { recursive: true, force: true });
}
