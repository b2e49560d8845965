// The assistant conversation in the real app against the development service: the user signs in,
// opens "/agent", sends messages whose replies stream in (in each of the service's three stream
// dialects), renames a conversation, moves it into a project, attaches a file through the native
// file chooser and one dragged in from another program, and has the service run desktop requests
// through the app's request poller.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { startDevService } from "./lib/devservice.mjs";
import { click, fill, find, signInFirstTime, type, waitForPath } from "./lib/page.mjs";
import { startApp, waitFor } from "./lib/webdriver.mjs";

const AGENT = "[data-slot=agent-layer]";
const COMPOSER = `${AGENT} textarea[aria-label="Message Ulmio"]`;
// In a narrow window the conversation list is a sheet over the page, outside the agent layer.
const SIDEBAR = "[data-slot=conversation-sidebar]";
const ASSISTANT = `${AGENT} [data-slot=message][data-side=assistant]`;
const CHOOSER_TITLE = "Attach a file to Ulmio";
const DIALOG = "[data-slot=approval-dialog]";
const DROP_OVERLAY = `${AGENT} [data-slot=chat-drop-overlay]`;
const ATTACHMENT = `${AGENT} [data-slot=composer-attachment]`;
// The screen of the throwaway X server (see CMakeLists.txt).
const SCREEN = { width: 1280, height: 1024 };

const run = promisify(execFile);

const ENTER = "\uE007";
const BACKSPACE = "\uE003";

/** Sends keys to the element an XPath names, once it is there (menu items are no buttons to find by text). */
async function pressOnXPath(session, xpath, keys, what) {
  const id = await waitFor(async () => {
    try {
      return (await session.cmd("POST", "/element", { using: "xpath", value: xpath }))["element-6066-11e4-a52e-4f735466cecf"];
    } catch {
      return null;
    }
  }, what, 30_000);
  await session.cmd("POST", `/element/${id}/value`, { text: keys });
}

/**
 * Opens the menu of a sidebar row from the keyboard. Its button shows only while the pointer is
 * over the row, so it is reached as a keyboard user reaches it: focused, then Enter.
 */
async function openRowMenu(session, name) {
  await type(session, `${SIDEBAR} button[aria-label=${JSON.stringify(`More options for ${name}`)}]`, ENTER);
  await find(session, '[role="menu"]', `the menu of ${name}`);
}

/** Chooses a menu item from the keyboard; Enter also opens a submenu. */
const chooseMenuItem = (session, text) => pressOnXPath(session, menuItem(text), ENTER, `the ${text} item`);

const present = (session, selector) => session.execute("return !!document.querySelector(arguments[0])", [selector]);

/** Shows the conversation list: beside the chat in a wide window, else as a sheet the user opens. */
async function openSidebar(session) {
  if (!(await present(session, SIDEBAR))) await click(session, `${AGENT} button[aria-label="Open conversations"]`);
  await find(session, SIDEBAR, "the conversation list");
}

/**
 * Closes the conversation list's sheet, if it is one. Choosing a conversation closes it on its
 * own, and a sheet on its way out takes no clicks: only an open one is clicked closed here.
 */
async function closeSidebar(session) {
  const close = "[data-slot=sheet-content][data-state=open] [data-slot=sheet-close]";
  const found = await session.cmd("POST", "/element", { using: "css selector", value: close }).catch(() => null);
  const id = found?.["element-6066-11e4-a52e-4f735466cecf"];
  // One that started closing in between refuses the click, and goes anyway.
  if (id) await session.cmd("POST", `/element/${id}/click`, {}).catch(() => {});
  await waitFor(async () => !(await present(session, "[data-slot=sheet-content]")), "the conversation list to close");
}

/**
 * Waits until the agent layer is shown: its controls fade in from hidden, and WebDriver refuses a
 * click on a control that is still hidden.
 */
const agentLayerShown = (session) =>
  waitFor(
    () =>
      session.execute(
        `const layer = document.querySelector(arguments[0] + "[data-state=visible]");
         return !!layer && [...layer.querySelectorAll("button, textarea")].every((e) => getComputedStyle(e).visibility === "visible")`,
        [AGENT],
      ),
    "the agent screen's controls",
    30_000,
  );

/** Fills a field that may still be re-rendering (a fresh element is looked up on each try). */
async function fillWhenSettled(session, selector, text) {
  await waitFor(async () => {
    try {
      await fill(session, selector, text);
      return (await session.execute("return document.querySelector(arguments[0])?.value", [selector])) === text;
    } catch {
      return false;
    }
  }, `the field ${selector}`, 30_000);
}

const menuItem = (text) => `//*[@role="menuitem" and normalize-space(.)=${JSON.stringify(text)}]`;

/** The text of every assistant message, in order. */
const replies = (session) =>
  session.execute(`return [...document.querySelectorAll(arguments[0])].map((m) => ({ text: m.innerText, status: m.dataset.status }))`, [
    ASSISTANT,
  ]);

/** Titles of the sidebar's conversation rows, with the project each row sits in (null in Recents). */
const sidebarRows = (session) =>
  session.execute(
    `return [...document.querySelectorAll(arguments[0] + " li[data-conversation-id]")].map((li) => ({
      title: li.innerText.trim(),
      project: li.closest("li[data-project-id]")?.querySelector("button span.truncate")?.textContent ?? null,
    }))`,
    [SIDEBAR],
  );

/**
 * Records what the last assistant message shows after every change of the page, so the test can
 * tell a reply that grew piece by piece from one that arrived whole.
 */
function watchReplies(session) {
  return session.execute(
    `window.__replyViews = [];
     window.__replyWatch?.disconnect();
     window.__replyWatch = new MutationObserver(() => {
       const all = document.querySelectorAll(arguments[0]);
       const last = all[all.length - 1];
       if (last) window.__replyViews.push(last.innerText);
     });
     window.__replyWatch.observe(document.querySelector(arguments[1]), { subtree: true, childList: true, characterData: true });`,
    [ASSISTANT, AGENT],
  );
}

const replyViews = (session) => session.execute("return window.__replyViews ?? []");

/** Sends `text` from the composer and waits until its reply is complete; resolves with the reply's text. */
async function sendAndWait(session, text, { whileWaiting } = {}) {
  const before = (await replies(session)).length;
  // WebDriver's clear empties the field without an input event, so the page keeps its old text
  // and may put it back when it draws before the first key: fill again until only `text` is there.
  await waitFor(async () => {
    await fill(session, COMPOSER, text);
    return (await session.execute("return document.querySelector(arguments[0])?.value ?? null", [COMPOSER])) === text;
  }, `only "${text}" in the composer`, 60_000);
  // As a user does, send once the button takes it (it waits while the conversation loads).
  const send = `${AGENT} button[aria-label="Send message"]`;
  await waitFor(
    () => session.execute("const b = document.querySelector(arguments[0]); return b !== null && !b.disabled", [send]),
    "the send button to take the message",
    60_000,
  ).catch(async (error) => {
    const { stdout } = await run("sh", ["-c", "for w in $(xdotool search --onlyvisible --name .); do xdotool getwindowname $w; done"]).catch(() => ({ stdout: "?" }));
    throw new Error(`${error.message}; windows shown: ${stdout.replace(/\n/g, " | ")}`);
  });
  await click(session, send);
  if (whileWaiting) await whileWaiting();
  return waitFor(async () => {
    const all = await replies(session);
    const last = all[all.length - 1];
    return all.length > before && last.status === "complete" ? last.text : null;
  }, `the reply to "${text}"`, 60_000);
}

describe("the assistant conversation against the development service", () => {
  let service, driver, session;
  const email = `chat-e2e-${Date.now()}@ulmio.test`;
  const password = "chat-e2e-password-1";

  before(async () => {
    service = await startDevService();
    await service.createUser({ email, password });
    ({ driver, session } = await startApp());
    await signInFirstTime(session, { email, password });
    // The home page loads on demand, behind the splash.
    await waitFor(async () => !(await present(session, "[data-slot=splash-screen]")), "the home page", 60_000);
  });

  after(async () => {
    await session?.closeWindow().catch(() => {});
    await session?.end();
    await driver?.stop();
    await service?.release();
  });

  it("a suggestion on the home page opens the chat with its prompt in the composer", async () => {
    const prompt = "Brief me on today's emails";
    const id = await waitFor(async () => {
      try {
        const found = await session.cmd("POST", "/element", { using: "xpath", value: `//button[.//span[normalize-space(.)=${JSON.stringify(prompt)}]]` });
        return found["element-6066-11e4-a52e-4f735466cecf"];
      } catch {
        return null;
      }
    }, "the home page's suggestion", 60_000);
    await session.cmd("POST", `/element/${id}/click`, {});
    await waitForPath(session, "/agent");
    await waitFor(
      async () => (await session.execute("return document.querySelector(arguments[0])?.value ?? null", [COMPOSER])) === prompt,
      "the prompt in the composer",
      30_000,
    );
  });

  it("opens the agent screen from the navigation bar", async () => {
    await click(session, "[data-slot=agent-pill]");
    await waitForPath(session, "/agent");
    await find(session, `${AGENT}[data-state=visible] [data-slot=chat-screen]`, "the chat screen");
    await find(session, COMPOSER, "the composer");
    await agentLayerShown(session);
  });

  for (const dialect of ["sse", "ndjson", "json"]) {
    it(`streams a reply in the ${dialect} dialect`, async () => {
      // Pieces far enough apart that each one reaches the page on its own.
      const set = await service.call("POST", "/__control/chat/settings", { dialect, delayMs: 60 });
      assert.equal(set.status, 200, JSON.stringify(set.body));
      await watchReplies(session);
      const message = `Hello in ${dialect} from the test`;
      const reply = await sendAndWait(session, message);
      assert.match(reply, new RegExp(`You said: ${message}`));
      assert.match(reply, /Your message has 6 words and \d+ characters\./);
      if (dialect !== "json") {
        // A stream shows the reply before it is whole; the single JSON body arrives at once.
        const views = await replyViews(session);
        assert.ok(
          views.some((view) => view.includes("You said") && !view.includes("characters.")),
          `no partial reply was shown: ${JSON.stringify(views.slice(-5))}`,
        );
      }
    });
  }

  it("shows a reply whose stream was cut as interrupted, with the text that arrived and a way to send again", async () => {
    await service.call("POST", "/__control/chat/settings", { dialect: "sse", delayMs: 10 });
    await fill(session, COMPOSER, "/cut");
    await click(session, `${AGENT} button[aria-label="Send message"]`);
    const last = await waitFor(async () => {
      const all = await replies(session);
      const reply = all[all.length - 1];
      return reply && reply.text.includes("You said: /cut") && reply.status !== "pending" && reply.status !== "streaming" ? reply : null;
    }, "the cut reply", 60_000);
    assert.equal(last.status, "error", JSON.stringify(last));
    assert.match(last.text, /Response interrupted/);
    assert.match(last.text, /The connection closed early\./);
    const retry = await session.execute(
      `const all = document.querySelectorAll(arguments[0]); return !!all[all.length - 1]?.querySelector('button[aria-label="Send again"]')`,
      [ASSISTANT],
    );
    assert.equal(retry, true, "the interrupted reply offers to send again");
  });

  it("runs a desktop request of a message through the poller and shows its result in the reply", async () => {
    const folder = join(process.env.HOME, "Reports");
    mkdirSync(join(folder, "archive"), { recursive: true });
    writeFileSync(join(folder, "q1-summary.txt"), "first quarter");
    writeFileSync(join(folder, "q2-summary.txt"), "second quarter");

    // The folder is granted first, through the same request path: the user allows it.
    const granted = await sendAndWait(session, `/desktop fs:grantAccess ${JSON.stringify({ path: folder, reason: "list the reports" })}`, {
      whileWaiting: async () => {
        const text = await waitFor(
          () => session.execute(`return document.querySelector(arguments[0])?.textContent ?? null`, [DIALOG]),
          "the grant question",
          60_000,
        );
        assert.match(text, /Reason: list the reports/);
        await click(session, { button: "Allow" });
      },
    });
    assert.match(granted, new RegExp(`Access granted to ${folder}`));

    const listed = await sendAndWait(session, `/desktop fs:list ${JSON.stringify({ path: folder })}`);
    assert.match(listed, /The desktop ran fs:list/);
    for (const entry of ["q1-summary.txt", "q2-summary.txt", "archive/"]) assert.ok(listed.includes(entry), `${entry} in ${listed}`);
    const card = await session.execute(
      `const all = document.querySelectorAll(arguments[0]); return all[all.length - 1]?.innerText ?? ""`,
      [`${ASSISTANT} [data-slot=tool-activity-card]`],
    );
    assert.match(card, /fs:list/);
  });

  it("shows the refusal when a desktop request names a folder that was never granted", async () => {
    const outside = join(process.env.HOME, "Private");
    mkdirSync(outside, { recursive: true });
    const reply = await sendAndWait(session, `/desktop fs:list ${JSON.stringify({ path: outside })}`);
    assert.match(reply, /The desktop request fs:list failed: .*is not in any granted folder/);
  });
  it("refuses a protected folder without asking the user", async () => {
    await session.execute(
      `window.__approvalAsked = false;
       window.__approvalWatch?.disconnect();
       window.__approvalWatch = new MutationObserver(() => {
         if (document.querySelector(arguments[0])) window.__approvalAsked = true;
       });
       window.__approvalWatch.observe(document.body, { subtree: true, childList: true });`,
      [DIALOG],
    );
    const reply = await sendAndWait(session, `/desktop fs:grantAccess ${JSON.stringify({ path: "/etc", reason: "read the settings" })}`);
    assert.match(reply, /The desktop request fs:grantAccess failed: .*"\/etc" is a protected system path/);
    assert.equal(await session.execute("window.__approvalWatch.disconnect(); return window.__approvalAsked"), false, "the user was asked");
  });

  it("attaches a file picked in the native file chooser and sends it", async () => {
    const folder = join(process.env.HOME, "Documents");
    mkdirSync(folder, { recursive: true });
    const file = join(folder, "chat-attachment.txt");
    writeFileSync(file, "numbers for the assistant\n");

    // The chooser opens with its location entry shown and focused (a GTK setting the user can
    // choose too), so no key is lost while the entry is still opening on a busy machine.
    await run("gsettings", ["set", "org.gtk.Settings.FileChooser", "location-mode", "filename-entry"]);
    await click(session, `${AGENT} button[aria-label="Attach files"]`);
    // The chooser is a real GTK dialog: type the path into it as a user does, then confirm until
    // the dialog has answered. Every few tries the entry's text is selected and the whole path
    // typed again, and a wrong path's message is closed by the next Return. Once the chooser has
    // answered, no key may reach the app's page: later keys go to the chooser's window only.
    const { stdout } = await run("xdotool", ["search", "--sync", "--onlyvisible", "--name", `^${CHOOSER_TITLE}$`], {
      timeout: 60_000,
    });
    const window = stdout.trim().split("\n")[0];
    const toChooser = (verb, ...args) => run("xdotool", [verb, "--window", window, ...args]).catch(() => {});
    try {
      await run("xdotool", ["windowfocus", "--sync", window]);
      await run("xdotool", ["type", "--delay", "40", file]);
      let tries = 0;
      await waitFor(async () => {
        const chip = await session.execute(`return document.querySelector(arguments[0])?.innerText ?? null`, [ATTACHMENT]);
        if (chip !== null) return chip;
        tries += 1;
        if (tries % 10 === 0) {
          await toChooser("key", "ctrl+a");
          await toChooser("type", "--delay", "40", file);
        }
        await toChooser("key", "Return");
        return null;
      }, "the picked file in the composer", 60_000);
      await waitFor(async () => {
        const shown = await run("xdotool", ["search", "--onlyvisible", "--name", `^${CHOOSER_TITLE}$`]).then(() => true, () => false);
        return !shown;
      }, "the chooser to close", 60_000);
    } finally {
      // A chooser left open holds the app's window: the later steps must not meet it.
      await toChooser("key", "Escape");
    }

    const reply = await sendAndWait(session, "Please read the attached notes");
    assert.match(reply, /You attached chat-attachment\.txt\./);
    const userMessage = await session.execute(
      `const all = document.querySelectorAll(arguments[0]); return all[all.length - 1].innerText`,
      [`${AGENT} [data-slot=message][data-side=user]`],
    );
    assert.match(userMessage, /chat-attachment\.txt/);
  });

  // Drags what the source offers (its arguments after the position) from the screen's corner
  // onto the chat and drops it; answers with what the source said.
  async function dropOntoChat(sourceArgs) {
    const rect = await session.windowRect();
    const target = { x: Math.round(rect.x + rect.width / 2), y: Math.round(rect.y + rect.height / 2) };
    // The source window sits in the screen's bottom-right corner, away from the chat's middle.
    const at = { x: SCREEN.width - 170, y: SCREEN.height - 110 };
    const grip = { x: at.x + 80, y: at.y + 50 };
    const source = spawn(process.env.ULMIO_E2E_DRAG_SOURCE, ["--at", `${at.x},${at.y}`, ...sourceArgs], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    let said = "";
    source.stdout.on("data", (chunk) => (said += chunk));
    const hasSaid = (line) => said.split("\n").includes(line);
    const pointer = (...args) => run("xdotool", args.map(String));
    let pressed = false;
    try {
      await waitFor(() => hasSaid("ready"), "the drag source's window", 60_000);
      pressed = true;
      await pointer("mousemove", grip.x, grip.y, "mousedown", 1);
      // The pointer moves on a little at each look until the source has started its drag.
      let step = 0;
      await waitFor(async () => {
        if (hasSaid("drag-begin")) return true;
        step += 4;
        await pointer("mousemove", grip.x - step, grip.y - step);
        return false;
      }, "the drag to begin", 60_000);
      // Over the chat, the page shows where to drop; each look moves by a pixel, so that the
      // target hears of the pointer whenever it is ready to.
      let nudge = 0;
      await waitFor(async () => {
        if (await present(session, DROP_OVERLAY)) return true;
        nudge = 1 - nudge;
        await pointer("mousemove", target.x + nudge, target.y);
        return false;
      }, "the drop overlay", 60_000).catch(async (error) => {
        const under = await pointer("getmouselocation", "--shell").then(({ stdout }) => stdout.replace(/\n/g, " "), (e) => e.message);
        throw new Error(`${error.message}; the source said ${JSON.stringify(said)}; pointer: ${under}; window ${JSON.stringify(rect)}`);
      });
      pressed = false;
      await pointer("mouseup", 1);
      await waitFor(() => hasSaid("drag-end"), "the drag source to hear that the drop is done", 60_000);
    } finally {
      if (pressed) await pointer("mouseup", 1).catch(() => {});
      source.kill();
    }
  }

  it("attaches a file dragged onto the window from another program", async () => {
    const file = join(process.env.HOME, "Documents", "dropped-notes.txt");
    writeFileSync(file, "dropped for the assistant\n");
    await dropOntoChat([file]);
    const chip = await waitFor(
      () => session.execute(`return document.querySelector(arguments[0])?.innerText ?? null`, [ATTACHMENT]),
      "the dropped file in the composer",
      60_000,
    );
    assert.match(chip, /dropped-notes\.txt/);
    assert.equal(await present(session, DROP_OVERLAY), false);
    // The page did not load the dropped file in place of the app.
    assert.equal(await session.execute("return location.pathname"), "/agent");

    const reply = await sendAndWait(session, "What did I drop?");
    assert.match(reply, /You attached dropped-notes\.txt\./);
  });

  // A file manager offers a Latin-1 name as it is on disk. Such a name cannot travel to the page
  // and back unchanged: the app refuses it by name and keeps running.
  it("refuses a dropped file whose name is not UTF-8, with a clear message, and keeps running", async () => {
    const name = Buffer.concat([Buffer.from(join(process.env.HOME, "Documents", "caf")), Buffer.from([0xe9]), Buffer.from(".txt")]);
    writeFileSync(name, "latin-1 name\n");
    await dropOntoChat(["--hex", name.toString("hex")]);
    const message = await waitFor(
      () => session.execute(`return document.querySelector('[data-sonner-toast][data-type="error"]')?.innerText.trim() || null`),
      "the refusal's message",
      60_000,
    );
    assert.match(message, /caf\uFFFD\.txt.*not valid UTF-8/s);
    assert.equal(await present(session, ATTACHMENT), false);
    assert.equal(await session.execute("return location.pathname"), "/agent");
    // The message stands over the composer's corner until it goes by itself.
    await waitFor(async () => !(await present(session, "[data-sonner-toast]")) || null, "the message to go", 60_000);
    // Still answering: the app did not end.
    const reply = await sendAndWait(session, "Are you still there?");
    assert.ok(reply.length > 0);
  });

  it("lists the conversation in Recents", async () => {
    await openSidebar(session);
    const rows = await waitFor(async () => {
      const found = await sidebarRows(session);
      return found.length === 1 ? found : null;
    }, "one conversation in the sidebar");
    assert.equal(rows[0].project, null);
    assert.ok((await replies(session)).length >= 3);
  });

  it("renames the conversation", async () => {
    await openSidebar(session);
    const [row] = await sidebarRows(session);
    await openRowMenu(session, row.title);
    await chooseMenuItem(session, "Rename");
    // The field keeps its focus throughout (leaving it commits the rename): the caret stands at
    // the end of the old title, which is erased key by key before the new one; Enter keeps it.
    const titleField = `${SIDEBAR} input[aria-label="Conversation title"]`;
    await type(session, titleField, `${BACKSPACE.repeat(row.title.length)}Dialect tour${ENTER}`);
    await waitFor(async () => (await sidebarRows(session))[0]?.title === "Dialect tour", "the new title in the sidebar", 30_000).catch(
      async (error) => {
        const state = await session.execute(
          `return { focus: document.activeElement?.outerHTML.slice(0, 300), field: document.querySelector(arguments[0])?.value ?? null }`,
          [titleField],
        );
        throw new Error(`${error.message}; rows ${JSON.stringify(await sidebarRows(session))}, ${JSON.stringify(state)}`);
      },
    );
    await reloadAndOpenAgent(session);
    await openSidebar(session);
    await waitFor(async () => (await sidebarRows(session))[0]?.title === "Dialect tour", "the kept title");
  });

  it("moves the conversation into a new project", async () => {
    await openSidebar(session);
    await click(session, `${SIDEBAR} button[aria-label="Create project"]`);
    await fillWhenSettled(session, 'input[aria-label="Project name"]', "Field notes");
    await click(session, { button: "Create" });
    await waitFor(
      async () => session.execute(`return !!document.querySelector(arguments[0] + " li[data-project-id]")`, [SIDEBAR]),
      "the project in the sidebar",
    );
    await openRowMenu(session, "Dialect tour");
    await chooseMenuItem(session, "Move to project");
    await chooseMenuItem(session, "Field notes");
    await waitFor(async () => (await sidebarRows(session))[0]?.project === "Field notes", "the conversation inside the project");
    await reloadAndOpenAgent(session);
    await openSidebar(session);
    await waitFor(async () => {
      const [row] = await sidebarRows(session);
      return row?.title === "Dialect tour" && row.project === "Field notes";
    }, "the moved conversation after a reload");
    // Back in the conversation for the checks below.
    await click(session, `${SIDEBAR} li[data-conversation-id] button`);
    await closeSidebar(session);
    await waitFor(async () => (await replies(session)).length >= 3, "the conversation's replies");
  });

});

/** Reloads the page on "/agent", as a restart of the web view would; the lists come from the service again. */
async function reloadAndOpenAgent(session) {
  await session.execute("window.__beforeReload = true; location.reload()");
  await waitFor(
    () => session.execute(`return !window.__beforeReload && !!document.querySelector("[data-slot=app-shell]")`).catch(() => false),
    "the shell after the reload",
    60_000,
  );
  await waitForPath(session, "/agent");
  await find(session, COMPOSER, "the composer after the reload");
  await agentLayerShown(session);
  await waitFor(async () => !(await present(session, "[data-slot=splash-screen]")), "the splash to go", 60_000);
}
