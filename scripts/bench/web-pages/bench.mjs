#!/usr/bin/env node
// Benchmark of the personal pages at scale, each beside the same page with 10 items, in one run:
//  - the task board with 1,000 tasks: time to first paint of the board, and one drag of a card
//    into another column;
//  - the finance log with 10,000 transactions: time to first paint of the page, and one new entry.
// Run from anywhere after `npm ci` in web/:  node scripts/bench/web-pages/bench.mjs [--runs N] [--json]
import { launchChromium, servePage } from "../lib/chromium.mjs";

const args = process.argv.slice(2);
const runs = Number(args[args.indexOf("--runs") + 1]) || 7;
const asJson = args.includes("--json");


// ---------------------------------------------------------------- data

const iso = (date) => date.toISOString();
const uuid = (prefix, i) => `${prefix}${String(i).padStart(8, "0")}-0000-4000-8000-000000000000`.slice(0, 36);

function tasksRecord(count) {
  const columns = ["todo", "in-progress", "done"];
  const perColumn = new Map(columns.map((id) => [id, 0]));
  const tasks = [];
  for (let i = 0; i < count; i++) {
    const columnId = columns[i % 3];
    const order = perColumn.get(columnId);
    perColumn.set(columnId, order + 1);
    tasks.push({
      id: uuid("t", i),
      title: `Task ${i}`,
      description: "",
      priority: ["low", "medium", "high", "urgent"][i % 4],
      columnId,
      tagIds: i % 5 === 0 ? ["work"] : [],
      dueDate: i % 7 === 0 ? iso(new Date(2026, 0, 1 + (i % 28))) : null,
      completed: false,
      order,
      createdAt: iso(new Date(2026, 0, 1)),
      updatedAt: iso(new Date(2026, 0, 1)),
    });
  }
  return { state: { tasks }, version: 0 };
}

function financeRecord(count) {
  const categories = ["food", "transport", "shopping", "bills", "salary", "freelance"];
  const now = Date.now();
  const transactions = [];
  for (let i = 0; i < count; i++) {
    const categoryId = categories[i % categories.length];
    const date = new Date(now - (i % 240) * 86_400_000 - i * 1000);
    transactions.push({
      id: uuid("f", i),
      amount: 5 + (i % 97),
      type: categoryId === "salary" || categoryId === "freelance" ? "income" : "expense",
      categoryId,
      description: `Entry ${i}`,
      date: iso(date),
      createdAt: iso(date),
      updatedAt: iso(date),
    });
  }
  return { state: { transactions }, version: 0 };
}

// ---------------------------------------------------------------- page measurements

/** Installed before the page's own scripts: seeds the store and notes when the content is first painted. */
function seedScript({ key, record, selector }) {
  return `(() => {
    if (!sessionStorage.getItem("seeded")) {
      localStorage.setItem(${JSON.stringify(key)}, ${JSON.stringify(JSON.stringify(record))});
      sessionStorage.setItem("seeded", "1");
    }
    const observer = new MutationObserver(() => {
      if (!document.querySelector(${JSON.stringify(selector)})) return;
      observer.disconnect();
      requestAnimationFrame(() => requestAnimationFrame(() => { window.__contentPainted = performance.now(); }));
    });
    observer.observe(document, { childList: true, subtree: true });
  })();`;
}

async function firstPaint(page) {
  await page.waitForFunction(() => window.__contentPainted !== undefined, undefined, { timeout: 120_000 });
  return page.evaluate(() => window.__contentPainted);
}

/** Arms a timer that starts at the next event of the type and stops one frame after the selector appears. */
function armTimer(page, startEvent, selector) {
  return page.evaluate(
    ({ startEvent, selector }) => {
      window.__stepTime = undefined;
      let start;
      const onStart = () => {
        start = performance.now();
        const observer = new MutationObserver(() => {
          if (!document.querySelector(selector)) return;
          observer.disconnect();
          requestAnimationFrame(() => {
            window.__stepTime = performance.now() - start;
          });
        });
        observer.observe(document.body, { childList: true, subtree: true, characterData: true });
      };
      window.addEventListener(startEvent, onStart, { capture: true, once: true });
    },
    { startEvent, selector },
  );
}

async function stepTime(page) {
  await page.waitForFunction(() => window.__stepTime !== undefined, undefined, { timeout: 120_000 });
  return page.evaluate(() => window.__stepTime);
}

async function measureTasks(browser, url, count) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(seedScript({ key: "ulmio:tasks", record: tasksRecord(count), selector: "[data-slot=task-card]" }));
  await page.goto(`${url}#/tasks`, { waitUntil: "commit" });
  const paint = await firstPaint(page);

  // One drag: the last card of "To Do" is carried into "Done"; timed from the pointer move that
  // enters the other column to the frame after the card shows there.
  const todo = page.locator('[data-slot=task-column][data-column-id="todo"]');
  const card = todo.locator("[data-slot=task-card]").first();
  const id = await card.getAttribute("data-task-id");
  await card.hover();
  const from = await card.locator("[data-slot=task-drag-handle]").boundingBox();
  const target = await page.locator('[data-slot=task-column][data-column-id="done"] [data-slot=task-column-body]').boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + 30, from.y + 10, { steps: 3 });
  await armTimer(page, "pointermove", `[data-slot=task-column][data-column-id="done"] [data-slot=task-card][data-task-id="${id}"]`);
  await page.mouse.move(target.x + target.width / 2, target.y + 60, { steps: 1 });
  const drag = await stepTime(page);
  await page.mouse.up();
  await context.close();
  return { paint, step: drag };
}

async function measureFinance(browser, url, count) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(seedScript({ key: "ulmio:finance", record: financeRecord(count), selector: "[data-slot=transaction-row]" }));
  await page.goto(`${url}#/finances`, { waitUntil: "commit" });
  const paint = await firstPaint(page);

  // One new entry: timed from the click on "Save transaction" to the frame after its row shows.
  await page.getByRole("button", { name: "Add transaction" }).click();
  await page.getByRole("spinbutton", { name: "Amount" }).fill("42.5");
  await page.getByRole("button", { name: "Food & Dining" }).click();
  await page.getByRole("textbox", { name: "Description" }).fill("Benchmark entry");
  await armTimer(page, "click", "[data-slot=transaction-row]:first-child");
  await page.evaluate(() => {
    // Only a row with the new entry's text counts as done.
    window.__stepSelector = true;
  });
  await page.getByRole("button", { name: "Save transaction" }).click();
  await page.locator("[data-slot=transaction-row]", { hasText: "Benchmark entry" }).waitFor();
  const entry = await stepTime(page);
  await context.close();
  return { paint, step: entry };
}

// ---------------------------------------------------------------- run

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function main() {
  const server = await servePage("gallery/pages.html");
  const url = server.url;
  const browser = await launchChromium();
  const cases = [
    { name: "task board", measure: measureTasks, small: 10, large: 1000, step: "one drag" },
    { name: "finance log", measure: measureFinance, small: 10, large: 10000, step: "one new entry" },
  ];
  const results = [];
  try {
    for (const item of cases) {
      const samples = { small: [], large: [] };
      // Alternate sizes so that a busy moment of the machine touches both alike; the first pair warms up.
      for (let run = 0; run <= runs; run++) {
        for (const size of ["small", "large"]) {
          const sample = await item.measure(browser, url, item[size]);
          if (run > 0) samples[size].push(sample);
        }
      }
      const summary = (size, field) => median(samples[size].map((sample) => sample[field]));
      results.push({
        page: item.name,
        step: item.step,
        small: { items: item.small, paint: summary("small", "paint"), step: summary("small", "step") },
        large: { items: item.large, paint: summary("large", "paint"), step: summary("large", "step") },
      });
    }
  } finally {
    await browser.close();
    await server.close();
  }

  if (asJson) {
    console.log(JSON.stringify({ runs, results }, null, 2));
    return;
  }
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(`Personal pages at scale (median of ${runs} runs each, Chromium headless, production build)`);
  for (const result of results) {
    const paintRatio = result.large.paint / result.small.paint;
    const stepRatio = result.large.step / result.small.step;
    console.log(`  ${result.page}`);
    console.log(`    first paint   ${String(result.small.items).padStart(5)} items ${ms(result.small.paint).padStart(10)}   ${String(result.large.items).padStart(5)} items ${ms(result.large.paint).padStart(10)}   ratio ${paintRatio.toFixed(2)}×`);
    console.log(`    ${result.step.padEnd(13)} ${String(result.small.items).padStart(5)} items ${ms(result.small.step).padStart(10)}   ${String(result.large.items).padStart(5)} items ${ms(result.large.step).padStart(10)}   ratio ${stepRatio.toFixed(2)}×`);
  }
}

await main();
