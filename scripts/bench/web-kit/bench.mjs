#!/usr/bin/env node
// Benchmarks of the web UI kit and the interface languages:
//  1. the kit's share of the production bundle (gzip), and the language tables' share;
//  2. the time to switch the interface language with every one of the 455 texts on screen.
// Run from anywhere after `npm ci` in web/:  node scripts/bench/web-kit/bench.mjs [--switches N] [--json]
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { configFile, launchChromium, servePage, vite, webRoot } from "../lib/chromium.mjs";

const { build } = vite;
const args = process.argv.slice(2);
const switches = Number(args[args.indexOf("--switches") + 1]) || 60;
const asJson = args.includes("--json");

// ---------------------------------------------------------------- bundle share

async function kitModules() {
  const folder = join(webRoot, "src/shell/ui");
  const files = await readdir(folder);
  return files.filter((file) => /\.(ts|tsx)$/.test(file)).map((file) => join(folder, file));
}

/** Builds one entry in production mode in memory and returns its gzip and raw sizes. */
async function measureEntry(source, work, name) {
  const entry = join(work, `${name}.tsx`);
  await writeFile(entry, source);
  const result = await build({
    root: webRoot,
    configFile,
    logLevel: "error",
    build: { write: false, rollupOptions: { input: { [name]: entry } }, modulePreload: false },
  });
  const outputs = (Array.isArray(result) ? result : [result]).flatMap((r) => r.output);
  let raw = 0;
  let gzip = 0;
  let css = 0;
  for (const item of outputs) {
    const content = item.type === "chunk" ? item.code : item.source;
    if (!/\.(js|css)$/.test(item.fileName)) continue;
    const bytes = typeof content === "string" ? Buffer.from(content) : Buffer.from(content);
    raw += bytes.length;
    const zipped = gzipSync(bytes, { level: 9 }).length;
    gzip += zipped;
    if (item.fileName.endsWith(".css")) css += zipped;
  }
  return { raw, gzip, cssGzip: css };
}

async function bundleShares() {
  // The entries live under web/node_modules so that their imports resolve like the application's.
  await mkdir(join(webRoot, "node_modules/.cache"), { recursive: true });
  const work = await mkdtemp(join(webRoot, "node_modules/.cache/bench-web-kit-"));
  try {
    const render = `import { createRoot } from "react-dom/client";\n`;
    const baseline = `${render}createRoot(document.body).render(null);\n`;
    // Every export of every kit module is kept alive, as the screens together use them all.
    const modules = await kitModules();
    const kit =
      render +
      `import "${join(webRoot, "src/styles/globals.css")}";\n` +
      modules.map((file, i) => `import * as m${i} from "${file}";`).join("\n") +
      `\nconst all = [${modules.map((_, i) => `m${i}`).join(", ")}];\n` +
      `(globalThis as Record<string, unknown>).kit = all;\ncreateRoot(document.body).render(null);\n`;
    const languages =
      render +
      `import * as i18n from "${join(webRoot, "src/shell/i18n/index.ts")}";\n` +
      `(globalThis as Record<string, unknown>).i18n = i18n;\ncreateRoot(document.body).render(null);\n`;

    const subset = (keep) => {
      const chosen = modules.filter(keep);
      return (
        render +
        chosen.map((file, i) => `import * as m${i} from "${file}";`).join("\n") +
        `\n(globalThis as Record<string, unknown>).kit = [${chosen.map((_, i) => `m${i}`).join(", ")}];\n` +
        `createRoot(document.body).render(null);\n`
      );
    };
    const base = await measureEntry(baseline, work, "baseline");
    const withKit = await measureEntry(kit, work, "kit");
    const withChart = await measureEntry(subset((file) => file.endsWith("/chart.tsx")), work, "chart");
    const withCalendar = await measureEntry(subset((file) => file.endsWith("/calendar.tsx")), work, "calendar");
    const withLanguages = await measureEntry(languages, work, "languages");
    return {
      baselineGzip: base.gzip,
      kitGzip: withKit.gzip - base.gzip,
      kitCssGzip: withKit.cssGzip,
      kitRaw: withKit.raw - base.raw,
      chartGzip: withChart.gzip - base.gzip,
      calendarGzip: withCalendar.gzip - base.gzip,
      languagesGzip: withLanguages.gzip - base.gzip,
      languagesRaw: withLanguages.raw - base.raw,
    };
  } finally {
    await rm(work, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------- language switch

async function languageSwitch() {
  let server;
  let browser;
  try {
    server = await servePage("gallery/index.html");
    browser = await launchChromium();
    const page = await browser.newPage({ locale: "en-US", viewport: { width: 1280, height: 900 } });
    await page.goto(`${server.url}?all-texts`);
    await page.locator("[data-testid=all-texts]").waitFor();
    const keysOnScreen = await page.locator("[data-testid=all-texts] [data-key]").count();

    const order = ["pl", "de", "ru", "ja", "fr", "ko", "en", "zh-CN", "es", "pt", "hr", "it"];
    const samples = { update: [], frame: [] };
    for (let i = 0; i < switches + 6; i++) {
      const code = order[i % order.length];
      const timing = await page.evaluate(async (target) => {
        const button = [...document.querySelectorAll("[data-testid=quick-locales] button")].find(
          (candidate) => candidate.textContent === `switch-${target}`,
        );
        // Every text changes in the same commit; this one differs between any two languages.
        const probe = document.querySelector('[data-key="locale.interfaceLanguage"]');
        const replaced = new Promise((done) => {
          const observer = new MutationObserver(() => {
            observer.disconnect();
            done();
          });
          observer.observe(probe, { childList: true, characterData: true, subtree: true });
        });
        const start = performance.now();
        button.click();
        await replaced;
        const updated = performance.now();
        await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
        return { update: updated - start, frame: performance.now() - start };
      }, code);
      if (i >= 6) {
        samples.update.push(timing.update);
        samples.frame.push(timing.frame);
      }
    }
    const stats = (values) => {
      const sorted = [...values].sort((a, b) => a - b);
      const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
      return { median: pick(0.5), p95: pick(0.95), max: sorted.at(-1) };
    };
    return { keysOnScreen, switches, update: stats(samples.update), frame: stats(samples.frame) };
  } finally {
    await browser?.close();
    await server?.close();
  }
}

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const ms = (value) => `${value.toFixed(1)} ms`;

const shares = await bundleShares();
const switching = await languageSwitch();

if (asJson) {
  console.log(JSON.stringify({ bundle: shares, languageSwitch: switching }, null, 2));
} else {
  console.log("Bundle (production build, gzip -9, over a React-only baseline)");
  console.log(`  React baseline              ${kb(shares.baselineGzip)}`);
  console.log(`  UI kit, JS + CSS            ${kb(shares.kitGzip)}  (CSS ${kb(shares.kitCssGzip)}, raw ${kb(shares.kitRaw)})`);
  console.log(`    of which chart frame      ${kb(shares.chartGzip)}  (the charting library)`);
  console.log(`    of which calendar         ${kb(shares.calendarGzip)}  (the date picker and its date library)`);
  console.log(`  interface languages         ${kb(shares.languagesGzip)}  (raw ${kb(shares.languagesRaw)})`);
  console.log(`Language switch with ${switching.keysOnScreen} texts on screen (${switching.switches} switches, Chromium)`);
  console.log(`  texts replaced              median ${ms(switching.update.median)}, p95 ${ms(switching.update.p95)}, max ${ms(switching.update.max)}`);
  console.log(`  next frame drawn            median ${ms(switching.frame.median)}, p95 ${ms(switching.frame.p95)}, max ${ms(switching.frame.max)}`);
}
