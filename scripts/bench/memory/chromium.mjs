#!/usr/bin/env node
// Every main route of the signed-in app (home, notes, tasks, health, finances, hub, agent,
// research, image, settings) in Chromium, on the harness page `web/gallery/routes.html` (the
// app's routes and always-mounted parts with stand-ins for the desktop shell and the service),
// moved round by clicks on the navigation bar as a user does. After every 100 navigations the
// collector runs and the JavaScript heap, DOM nodes, listeners and the shell event handlers the
// page holds are read; `--route` repeats one route against home instead, to tell which screen
// keeps something. With --snapshots, heap snapshots before and after are compared by
// constructor: what grows with the number of navigations is held by screens that are gone.
//   node scripts/bench/memory/chromium.mjs [--navigations 400] [--snapshots] [--route /image]
import { join } from "node:path";
import { launchChromium, servePage, webRoot } from "../lib/chromium.mjs";

const args = process.argv.slice(2);
const option = (name) => (args.includes(name) ? args[args.indexOf(name) + 1] : undefined);
const navigations = Number(option("--navigations")) || 400;
const withSnapshots = args.includes("--snapshots");
// How the navigation bar reaches each route: a button by its name, or an entry of the tools menu.
const CONTROLS = {
  "/": { button: "Home" },
  "/notes": { tool: "Notes" },
  "/tasks": { tool: "Tasks" },
  "/health": { tool: "Health" },
  "/finances": { tool: "Finance" },
  "/mind": { button: "Hub" },
  "/agent": { button: "Ulmio" },
  "/research": { button: "Research" },
  "/image": { button: "Image" },
  "/settings": { button: "Settings" },
};
const ROUTES = option("--route") ? ["/", option("--route")] : Object.keys(CONTROLS);

/** Objects per constructor name in a heap snapshot (count and self size). */
async function snapshot(cdp) {
  const chunks = [];
  const onChunk = ({ chunk }) => chunks.push(chunk);
  cdp.on("HeapProfiler.addHeapSnapshotChunk", onChunk);
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
  cdp.off("HeapProfiler.addHeapSnapshotChunk", onChunk);
  const heap = JSON.parse(chunks.join(""));
  const fields = heap.snapshot.meta.node_fields;
  const types = heap.snapshot.meta.node_types[0];
  const width = fields.length;
  const [typeAt, nameAt, sizeAt] = ["type", "name", "self_size"].map((f) => fields.indexOf(f));
  const byName = new Map();
  for (let i = 0; i < heap.nodes.length; i += width) {
    const type = types[heap.nodes[i + typeAt]];
    if (type === "hidden" || type === "code" || type === "string" || type === "number" || type === "concatenated string" || type === "sliced string") continue;
    const name = `${type}:${heap.strings[heap.nodes[i + nameAt]]}`;
    const entry = byName.get(name) ?? { count: 0, size: 0 };
    entry.count += 1;
    entry.size += heap.nodes[i + sizeAt];
    byName.set(name, entry);
  }
  return byName;
}

const server = await servePage("gallery/routes.html", { "@clerk/react": join(webRoot, "gallery/stubs/clerk-react.tsx") });
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 }, locale: "en-US" });
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.goto(server.url);
  await page
    .locator('[data-slot="nav-bar"]')
    .waitFor()
    .catch((error) => {
      throw new Error(`the harness shows no navigation bar (${errors.join("; ")})`, { cause: error });
    });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.enable");
  const nav = page.locator('[data-slot="nav-bar"]');
  const where = page.getByTestId("location");

  const go = async (i) => {
    const path = ROUTES[i % ROUTES.length];
    const control = CONTROLS[path];
    if (control.button) await nav.getByRole("button", { name: control.button, exact: true }).click();
    else {
      // The menu of the last pick has closed first: a click on the trigger while it is still
      // there would close it instead of opening it.
      await page.getByRole("menu").waitFor({ state: "detached" });
      await nav.getByRole("button", { name: "Tools", exact: true }).click();
      await page.getByRole("menuitem", { name: new RegExp(`^${control.tool}`) }).click();
    }
    // The route has changed and the page fade has let the last page go (one page in the layer).
    await page.waitForFunction(
      (to) =>
        document.querySelector('[data-testid="location"]')?.textContent === to &&
        document.querySelector('[data-slot="page-layer"]')?.childElementCount === 1,
      path,
    );
    // The page has drawn once its first frame after the route changed has passed.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  };
  const reading = async (navigations) => {
    await cdp.send("HeapProfiler.collectGarbage");
    const { usedSize } = await cdp.send("Runtime.getHeapUsage");
    const { nodes, jsEventListeners } = await cdp.send("Memory.getDOMCounters").catch(() => ({}));
    const shellHandlers = await page.evaluate(() => window.__shellHandlers.size);
    return { navigations, heap_mib: usedSize / 1048576, dom_nodes: nodes, listeners: jsEventListeners, shell_handlers: shellHandlers };
  };

  // One round to load every page's code before the first reading.
  for (let i = 0; i < ROUTES.length; i++) await go(i);
  await go(0);
  if ((await where.textContent()) !== ROUTES[0]) throw new Error("the harness did not reach the first route");
  const before = withSnapshots ? await snapshot(cdp) : null;
  console.log(`routes: ${ROUTES.join(" ")}`);
  console.log("navigations  JS heap MiB  DOM nodes  listeners  shell handlers");
  const readings = [];
  const take = async (n) => {
    const r = await reading(n);
    readings.push(r);
    console.log(`${String(r.navigations).padStart(11)} ${r.heap_mib.toFixed(2).padStart(12)} ${String(r.dom_nodes).padStart(10)} ${String(r.listeners).padStart(10)} ${String(r.shell_handlers).padStart(15)}`);
  };
  await take(0);
  for (let i = 0; i < navigations; i++) {
    // Whole rounds, so that every reading is taken on the same route.
    await go(i + 1);
    if ((i + 1) % 100 === 0) await take(i + 1);
  }
  const third = Math.max(1, Math.floor((readings.length - 1) / 3));
  const first = readings[third].heap_mib - readings[0].heap_mib;
  const last = readings.at(-1).heap_mib - readings.at(-1 - third).heap_mib;
  console.log(`growth: first third ${first.toFixed(2)} MiB, last third ${last.toFixed(2)} MiB`);
  if (errors.length) console.log(`page errors (${errors.length}), first: ${errors[0]}`);
  if (before) {
    const after = await snapshot(cdp);
    const grown = [...after]
      .map(([name, a]) => ({ name, count: a.count - (before.get(name)?.count ?? 0), size: a.size - (before.get(name)?.size ?? 0) }))
      .filter((g) => g.count > navigations / 10)
      .sort((x, y) => y.size - x.size)
      .slice(0, 30);
    console.log("grown by constructor (count, bytes):");
    for (const g of grown) console.log(`  ${g.name.slice(0, 70).padEnd(70)} ${String(g.count).padStart(8)} ${String(g.size).padStart(10)}`);
  }
} finally {
  await browser.close();
  await server.close();
}
