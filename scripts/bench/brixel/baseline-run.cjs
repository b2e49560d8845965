// One run of the plain playwright-core script the benchmark compares against: a fresh process that
// connects to an already running browser over CDP and does one thing.
//   node baseline-run.cjs WS_ENDPOINT click INDEX | snapshot
const path = require("node:path");
const { chromium } = require(path.join(__dirname, "../../../brixel/node_modules/playwright-core"));

async function main() {
  const [endpoint, what, index] = process.argv.slice(2);
  const browser = await chromium.connectOverCDP(endpoint);
  const page = browser.contexts()[0].pages()[0];
  let out;
  if (what === "click") {
    await page.locator("button").nth(Number(index)).click({ timeout: 8000 });
    out = { clicked: Number(index) };
  } else {
    out = { snapshot: await page.locator("body").ariaSnapshot({ timeout: 8000 }) };
  }
  process.stdout.write(JSON.stringify({ success: true, bytes: JSON.stringify(out).length }) + "\n");
  // Leave the browser running: only this connection ends.
  await browser.close().catch(() => undefined);
}
main().catch((e) => { console.log(JSON.stringify({ success: false, error: String(e) })); process.exit(1); });
