import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { build } from "vite";
import { webRoot } from "./browser";

// The application's production build, as the shell embeds it.
let outDir: string;
let files: string[];

beforeAll(async () => {
  outDir = await mkdtemp(join(tmpdir(), "ulmio-app-build-"));
  await build({
    root: webRoot,
    configFile: fileURLToPath(new URL("../vite.config.ts", import.meta.url)),
    logLevel: "error",
    build: { outDir, emptyOutDir: true },
  });
  files = await readdir(outDir, { recursive: true });
});

afterAll(async () => {
  await rm(outDir, { recursive: true, force: true });
});

describe("the application build", () => {
  it("holds the two pages and nothing of the kit gallery", () => {
    expect(files).toContain("index.html");
    expect(files).toContain("companion.html");
    expect(files.filter((file) => /gallery/i.test(file))).toEqual([]);
  });

  it.each(["index.html", "companion.html"])("%s loads only external scripts by relative path", async (page) => {
    const html = await readFile(join(outDir, page), "utf8");
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts.length).toBeGreaterThan(0);
    for (const [, attributes, body] of scripts) {
      expect(body.trim()).toBe("");
      expect(attributes).toMatch(/\bsrc="\.\/assets\//);
    }
    expect(html).not.toMatch(/\s(href|src)="\/(?!\/)/);
  });
});
