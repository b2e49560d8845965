// Bundles the program into one file (dist/brixel.js, or --outdir DIR) and the tests beside it.
// playwright-core stays outside the bundle: it reads its own package files at run time, so the
// bundle records where this folder's copy lives.
import * as esbuild from "esbuild";
import { mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import * as path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const argOut = process.argv.indexOf("--outdir");
const outdir = argOut > 0 ? path.resolve(process.argv[argOut + 1]) : path.join(here, "dist");
const playwrightFrom = createRequire(path.join(here, "package.json")).resolve("playwright-core/package.json");

await esbuild.build({
  entryPoints: [path.join(here, "src/main.ts")],
  outfile: path.join(outdir, "brixel.js"),
  bundle: true,
  platform: "node",
  format: "cjs",
  target: "node20",
  external: ["playwright-core"],
  define: { BRIXEL_PLAYWRIGHT_FROM: JSON.stringify(playwrightFrom) },
  banner: { js: "#!/usr/bin/env node" },
  logLevel: "warning",
});

// The bundle is CommonJS whatever package.json lies above the output folder.
mkdirSync(outdir, { recursive: true });
writeFileSync(path.join(outdir, "package.json"), '{ "type": "commonjs" }\n');

if (argOut < 0) {
  rmSync(path.join(here, "dist", "test"), { recursive: true, force: true });
  const tests = readdirSync(path.join(here, "test"))
    .filter((f) => f.endsWith(".ts"))
    .map((f) => path.join(here, "test", f));
  await esbuild.build({
    entryPoints: tests,
    outdir: path.join(here, "dist", "test"),
    outExtension: { ".js": ".mjs" },
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    packages: "external",
    logLevel: "warning",
  });
}
