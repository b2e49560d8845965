// The research page, the hub, the voice start and the image studio in the real app against the
// development service: a research answer with its sources; connecting an integration hands the
// service's authorisation page to the desktop's default browser (a recording handler declared in
// the test's home) and the integration turns up as connected, from the hub and from the setup
// screen, which waits for the authorisation and says so; a memory is added; a voice start
// asks for a room token for this desktop and, with no room server to reach, fails visibly and
// leaves no session behind; a generated image is still in the history after a restart.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { DEVSERVICE_URL, startDevService } from "./lib/devservice.mjs";
import { click, fill, find, pageText, signInFirstTime, type, waitForPath, waitForText } from "./lib/page.mjs";
import { alive, appPidOf, freePort, startApp, waitFor } from "./lib/webdriver.mjs";

const NAV_BAR = 'nav[data-slot="nav-bar"]';
const AGENT = "[data-slot=agent-layer]";
const START_VOICE = `${AGENT} button[data-slot="start-voice"]`;
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

const home = process.env.HOME;
const openedUrls = join(home, "opened-urls.txt");

/**
 * Makes a recording program the desktop's default handler of https links for this test's home:
 * the shell's opener hands links to that handler, and the test reads what it was given.
 */
function declareBrowser() {
  const dataHome = process.env.XDG_DATA_HOME ?? join(home, ".local", "share");
  const configHome = process.env.XDG_CONFIG_HOME ?? join(home, ".config");
  const script = join(home, "record-url.sh");
  // One whole line per opened link, so a reader never sees half of one.
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedUrls}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(dataHome, "applications"), { recursive: true });
  writeFileSync(
    join(dataHome, "applications", "ulmio-test-browser.desktop"),
    ["[Desktop Entry]", "Type=Application", "Name=Recording browser", `Exec=${script} %u`, "MimeType=x-scheme-handler/https;x-scheme-handler/http;", "NoDisplay=true", ""].join("\n"),
  );
  const defaults = "[Default Applications]\nx-scheme-handler/https=ulmio-test-browser.desktop\nx-scheme-handler/http=ulmio-test-browser.desktop\n";
  mkdirSync(configHome, { recursive: true });
  writeFileSync(join(configHome, "mimeapps.list"), defaults);
  writeFileSync(join(dataHome, "applications", "mimeapps.list"), defaults);
}

const urlsOpened = () => (existsSync(openedUrls) ? readFileSync(openedUrls, "utf8").split("\n").filter(Boolean) : []);

/**
 * Starts the app; `stop` closes its window and waits until it has exited (stores written). The
 * driver is stopped whatever happens, so a failed run still lets the test process end.
 */
async function openApp() {
  const { driver, session } = await startApp();
  const pid = appPidOf(driver);
  return {
    session,
    driver,
    async stop() {
      try {
        await session.closeWindow().catch(() => {});
        await waitFor(() => !alive(pid), "the app to exit");
      } finally {
        await session.end();
        await driver.stop();
        if (pid && alive(pid)) process.kill(pid, "SIGKILL");
      }
    },
  };
}

/** Opens a route of the signed-in shell as the router's own links do. */
async function go(session, path) {
  await session.execute(`history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"));`, [path]);
  await waitForPath(session, path);
}

const present = (session, selector) => session.execute("return !!document.querySelector(arguments[0])", [selector]);
const textOf = (session, selector) => session.execute("return document.querySelector(arguments[0])?.innerText ?? null", [selector]);

/** Clicks the element an XPath names, once it is there. */
async function clickXPath(session, xpath, what) {
  const id = await waitFor(async () => {
    try {
      return (await session.cmd("POST", "/element", { using: "xpath", value: xpath }))[ELEMENT];
    } catch {
      return null;
    }
  }, what);
  await session.cmd("POST", `/element/${id}/click`, {});
}

/** The image history as the page's database holds it (null before the first write). */
const storedImageHistory = (session) =>
  session.executeAsync(`
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open("ulmio-media", 1);
      request.onupgradeneeded = () => request.result.createObjectStore("app-state");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    try {
      const value = await new Promise((resolve, reject) => {
        const request = db.transaction("app-state", "readonly").objectStore("app-state").get("ulmio-image-history");
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      const parsed = typeof value === "string" ? JSON.parse(value) : value ?? null;
      return parsed?.state?.turns?.map((t) => ({ prompt: t.prompt, status: t.status, image: (t.resultDataUrl ?? "").slice(0, 22) })) ?? null;
    } finally {
      db.close();
    }`);

/** The prompt's finished turn in the studio, once its image is shown. */
const finishedTurn = (session, prompt) =>
  waitFor(
    () =>
      session.execute(
        `const turn = [...document.querySelectorAll("[data-testid=image-turn]")].find((t) => t.innerText.includes(arguments[0]));
         const img = turn?.dataset.status === "done" ? turn.querySelector("img[alt=" + JSON.stringify(arguments[0]) + "]") : null;
         return img && img.complete && img.naturalWidth > 0 ? { src: img.src.slice(0, 22), width: img.naturalWidth } : null;`,
        [prompt],
      ),
    `the generated image for "${prompt}"`,
  );

describe("hub, research, voice and image studio in the real app", () => {
  let service;
  let app;
  const account = { email: `studio-e2e-${Date.now()}@ulmio.test`, password: "studio-e2e-password-1" };

  before(async () => {
    declareBrowser();
    service = await startDevService();
    await service.createUser({ ...account, firstName: "Grace" });
    app = await openApp();
    const { session } = app;
    try {
      await signInFirstTime(session, account);
      await waitForText(session, "Grace");
    } catch (error) {
      throw new Error(`${error.message}\ndriver and app output:\n${app.driver.output.slice(-4000)}`);
    }
  });

  after(async () => {
    try {
      await app?.stop();
    } finally {
      await service?.release();
    }
  });

  it("answers a research question with its sources", async () => {
    const { session } = app;
    await go(session, "/research");
    const query = "How do tide tables work";
    await fill(session, 'textarea[aria-label="Research"]', query);
    await click(session, { button: "Run" });
    await find(session, 'section[aria-label="Sources"]', "the sources of the answer");
    const answer = await pageText(session);
    assert.match(answer, /A scripted web answer from the development service/);
    assert.match(answer, /second finding/);
    const sources = await textOf(session, 'section[aria-label="Sources"]');
    // Each source with its title and host; a source that is no URL shows its text.
    assert.match(sources, /Development service notes\s+127\.0\.0\.1:8443/);
    assert.match(sources, /An unparsable source\s+not a url/);
    // Markup in the answer stays text.
    assert.equal(await session.execute(`return [...document.querySelectorAll("b")].some((b) => b.textContent.includes("not markup"))`), false);
  });

  it("connects an integration through the default browser and keeps a new memory", async () => {
    const { session } = app;
    await go(session, "/mind");
    const slackRow = (section) =>
      `//section[@aria-label="${section}"]//li[@data-testid="integration-row"][.//div[normalize-space(.)="Slack"]]`;
    await clickXPath(session, `${slackRow("Available")}//button[normalize-space(.)="Connect"]`, "Slack's Connect button");

    const [opened] = await waitFor(() => {
      const urls = urlsOpened();
      return urls.length > 0 ? urls : null;
    }, "the authorisation page to reach the default browser");
    const page = new URL(opened);
    assert.equal(page.origin, DEVSERVICE_URL);
    assert.equal(page.pathname, "/connect/slack");
    assert.match(page.searchParams.get("connection") ?? "", /^ca_/);

    // The user authorises in the browser; the app's polling then shows the connection.
    const authorised = await service.call("GET", page.pathname + page.search);
    assert.equal(authorised.status, 200);
    await waitFor(
      () =>
        session.execute(
          `return [...document.querySelectorAll('section[aria-label="Connected"] li[data-testid="integration-row"]')]
             .some((row) => /Slack/.test(row.innerText) && /Disconnect/.test(row.innerText))`,
        ),
      "Slack among the connected integrations",
    );
    assert.equal(urlsOpened().length, 1, "the authorisation page was opened once");

    await clickXPath(session, `//button[@role="tab"][starts-with(normalize-space(.), "Memory")]`, "the Memory tab");
    await clickXPath(session, `//button[.//span[normalize-space(.)="Add a memory"]]`, "the Add a memory button");
    const memory = "Prefers tea over coffee in the afternoon";
    await fill(session, 'textarea[placeholder="What should Ulmio remember?"]', memory);
    await click(session, { button: "Save" });
    await waitFor(
      async () => /Prefers tea over coffee in the afternoon/.test((await textOf(session, "[data-testid=memory-card]")) ?? ""),
      "the new memory in the list",
    );
    assert.match(await textOf(session, '[role="tab"][aria-selected="true"]'), /Memory\s*1/);
  });

  it("connects from the setup screen through the hub's flow; the hub and the home then show the service", async () => {
    const { session } = app;
    // The settings' "Run setup again" opens the first-run screen in edit mode.
    await session.execute(`history.pushState(null, "", "/onboarding?mode=edit"); dispatchEvent(new PopStateEvent("popstate"));`);
    await waitForPath(session, "/onboarding");
    // A step's card leaves before the next one enters: Continue is pressed once the card in
    // place is the only one.
    const cardAlone = (title) =>
      waitFor(
        () =>
          session.execute(
            `const titles = [...document.querySelectorAll("[data-slot=onboarding] article h2")].map((h) => h.textContent);
             return titles.length === 1 && titles[0] === arguments[0];`,
            [title],
          ),
        `the card "${title}"`,
      );
    const titles = ["What language should Ulmio speak?", "How should Ulmio answer?", "Choose a voice", "Connect your tools"];
    for (const [i, title] of titles.slice(0, -1).entries()) {
      await cardAlone(title);
      await clickXPath(session, `//article[.//h2[normalize-space(.)=${JSON.stringify(title)}]]//button[normalize-space(.)="Continue"]`, "Continue");
      await cardAlone(titles[i + 1]);
    }

    const gmail = `//li[@data-testid="onboarding-integration"][.//span[normalize-space(.)="Gmail"]]`;
    const gmailText = () =>
      session.execute(
        `return [...document.querySelectorAll("[data-testid=onboarding-integration]")].find((r) => r.innerText.includes("Gmail"))?.innerText ?? ""`,
      );
    const before = urlsOpened().length;
    await clickXPath(session, `${gmail}//button[normalize-space(.)="Connect"]`, "Gmail's Connect button");
    const opened = await waitFor(() => urlsOpened()[before] ?? null, "the Gmail authorisation page to reach the default browser");
    const page = new URL(opened);
    assert.equal(page.origin, DEVSERVICE_URL);
    assert.equal(page.pathname, "/connect/gmail");
    await waitFor(async () => /Finish connecting Gmail in your browser\./.test(await gmailText()), "the row asking to finish in the browser");
    assert.doesNotMatch(await gmailText(), /Connected|Done/, "not connected before the user authorises");

    const authorised = await service.call("GET", page.pathname + page.search);
    assert.equal(authorised.status, 200);
    await waitFor(async () => /Gmail is connected\./.test(await gmailText()), "the row saying Gmail is connected");
    assert.match(await gmailText(), /Connected[\s\S]*Done/);
    assert.equal(
      await session.execute(`return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.getAttribute("aria-pressed")`, [
        `${gmail}//button[@aria-label="Select Gmail"]`,
      ]),
      "true",
    );

    await click(session, { button: "Close" });
    await waitForPath(session, "/settings");
    await go(session, "/mind");
    await waitFor(
      () =>
        session.execute(
          `return [...document.querySelectorAll('section[aria-label="Connected"] li[data-testid="integration-row"]')].some((row) => /Gmail/.test(row.innerText))`,
        ),
      "Gmail among the hub's connected integrations",
    );
    await go(session, "/");
    await find(session, 'span[title="Gmail"]', "Gmail on the home's Connected card");
  });

  it("asks for a room token for this desktop and, with no room server, fails visibly and ends the session", async (t) => {
    const { session } = app;
    // No room server runs here: the token names a local port where nothing listens. (This
    // machine's WebKitGTK has no WebRTC, so the room SDK refuses even before it dials; either way
    // the start has to fail in sight of the user and leave no session behind.)
    const port = await freePort();
    const set = await service.call("POST", "/__control/voice/settings", { serverUrl: `wss://127.0.0.1:${port}` });
    assert.equal(set.status, 200, JSON.stringify(set.body));

    await click(session, "[data-slot=agent-pill]");
    await waitForPath(session, "/agent");
    await find(session, `${AGENT}[data-state=visible] [data-slot=chat-screen]`, "the chat screen");
    await waitFor(
      () => session.execute(`const b = document.querySelector(arguments[0]); return !!b && !b.disabled && getComputedStyle(b).visibility === "visible";`, [START_VOICE]),
      "the voice button",
    );
    await click(session, START_VOICE);

    const [request] = await waitFor(async () => {
      const seen = await service.call("GET", "/__control/voice/token-requests");
      return seen.body.length > 0 ? seen.body : null;
    }, "the room token request");
    const desktopId = await session.execute(`return localStorage.getItem("ulmio-desktop-id")`);
    assert.ok(desktopId, "the app keeps a desktop id");
    assert.equal(request.header_desktop_id, desktopId);
    assert.equal(request.desktop_id, desktopId);
    assert.equal(typeof request.conversation_id, "string");

    const failure = await waitFor(
      () => session.execute(`return document.querySelector('[data-sonner-toast][data-type="error"]')?.innerText.trim() || null`),
      "the voice failure's message",
    );
    assert.ok(failure.length > 0);
    t.diagnostic(`voice failure shown: ${failure}`);
    // The session is over: no overlay, and the button offers a new start.
    await waitFor(async () => !(await present(session, "[data-slot=voice-overlay]")), "the voice overlay to close");
    await waitFor(
      () => session.execute(`const b = document.querySelector(arguments[0]); return !!b && !b.disabled && b.innerText.trim() === "Talk live";`, [START_VOICE]),
      "the voice button to be ready again",
    );
    await service.call("POST", "/__control/voice/settings", { serverUrl: null });
  });

  it("keeps a generated image in the history across a restart", async () => {
    let { session } = app;
    await go(session, "/image");
    const prompt = "A lighthouse at dusk in watercolour";
    await fill(session, 'textarea[aria-label="Prompt"]', prompt);
    // Enter sends the prompt (the Generate button may still lie under the voice failure's toast).
    await type(session, 'textarea[aria-label="Prompt"]', "\uE007");
    const shown = await finishedTurn(session, prompt);
    assert.equal(shown.src, "data:image/png;base64,");
    await waitFor(
      async () => (await storedImageHistory(session))?.some((t) => t.prompt === prompt && t.status === "done" && t.image === "data:image/png;base64,"),
      "the finished turn to be stored",
    );

    await app.stop();
    app = null;
    app = await openApp();
    ({ session } = app);
    await waitForPath(session, "/");
    await find(session, NAV_BAR, "the navigation bar after the restart");
    await go(session, "/image");
    const again = await finishedTurn(session, prompt);
    assert.deepEqual(again, shown);
  });
});
