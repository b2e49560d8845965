#!/usr/bin/env node
// The personal pages (home, notes, tasks, health, finances) in Chromium, navigated round and
// round; after every 100 navigations the collector runs and the JavaScript heap is read. With
// --snapshots, heap snapshots before and after are compared by constructor: what grows with the
// number of navigations is held by screens that are gone.
//   node scripts/bench/memory/chromium.mjs [--navigations 400] [--snapshots]
import { launchChromium, servePage } from "../lib/chromium.mjs";

const args = process.argv.slice(2);
const navigations = Number(args[args.indexOf("--navigations") + 1]) || 400;
const withSnapshots = args.includes("--snapshots");
const ROUTES = ["/", "/notes", "/tasks", "/health", "/finances"];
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

const server = await servePage("gallery/pages.html");
const url = server.url;
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`${url}#/`);
  await page.waitForSelector("[data-slot=dot-grid-background]");
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.enable");

  const go = async (i) => {
    const path = ROUTES[i % ROUTES.length];
    await page.evaluate((to) => {
      window.location.hash = to;
    }, path);
    // The page has drawn once its first frame after the route changed has passed.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  };
  const heapMiB = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    const { usedSize } = await cdp.send("Runtime.getHeapUsage");
    const { nodes, jsEventListeners } = await cdp.send("Memory.getDOMCounters").catch(() => ({}));
    return { heap_mib: usedSize / 1048576, dom_nodes: nodes, listeners: jsEventListeners };
  };

  // One round to load every page's code before the first reading.
  for (let i = 0; i < ROUTES.length; i++) await go(i);
  const before = withSnapshots ? await snapshot(cdp) : null;
  const readings = [{ navigations: 0, ...(await heapMiB()) }];
  for (let i = 0; i < navigations; i++) {
    await go(i);
    if ((i + 1) % 100 === 0) readings.push({ navigations: i + 1, ...(await heapMiB()) });
  }
  console.log("navigations  JS heap MiB  DOM nodes  listeners");
  for (const r of readings) console.log(`${String(r.navigations).padStart(11)} ${r.heap_mib.toFixed(2).padStart(12)} ${String(r.dom_nodes).padStart(10)} ${String(r.listeners).padStart(10)}`);
  const third = Math.max(1, Math.floor((readings.length - 1) / 3));
  const first = readings[third].heap_mib - readings[0].heap_mib;
  const last = readings.at(-1).heap_mib - readings.at(-1 - third).heap_mib;
  console.log(`growth: first third ${first.toFixed(2)} MiB, last third ${last.toFixed(2)} MiB`);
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
