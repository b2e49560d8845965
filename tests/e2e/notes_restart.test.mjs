// A note written in the real app's notes page is still there after the app is restarted: the pages
// keep their data in the web view's local storage under the application data directory.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startDevService } from "./lib/devservice.mjs";
import { click, find, signInFirstTime, type, waitForPath, waitForText } from "./lib/page.mjs";
import { alive, appPidOf, startApp, waitFor } from "./lib/webdriver.mjs";

const EDITOR = "[data-slot=note-editor-page] .ProseMirror";
const TITLE = '[data-slot=note-editor-page] input[aria-label="Untitled note"]';

/** Starts the app; `stop` closes its window and waits until it has exited (stores written). */
async function openApp() {
  const { driver, session } = await startApp();
  const pid = appPidOf(driver);
  return {
    session,
    async stop() {
      await session.closeWindow().catch(() => {});
      await waitFor(() => !alive(pid), "the app to exit");
      await session.end();
      await driver.stop();
    },
  };
}

/** Opens a route of the signed-in shell as the router's own links do. */
async function go(session, path) {
  await session.execute(`history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"));`, [path]);
  await waitForPath(session, path);
}

const storedNotes = (session) =>
  session.execute(`return JSON.parse(localStorage.getItem("ulmio:notes") ?? "null")?.state.notes ?? [];`);

describe("notes in the real app", () => {
  let service;
  let app;
  before(async () => {
    service = await startDevService();
  });
  after(async () => {
    await app?.stop();
    await service?.release();
  });

  it("keeps a written note across a restart", async () => {
    const account = { email: "notes-writer@ulmio.test", password: "notes-writer-pass-1" };
    await service.createUser({ ...account, firstName: "Ada" });
    app = await openApp();
    const { session } = app;
    await signInFirstTime(session, account);
    await waitForText(session, "Ada");

    await go(session, "/notes");
    await click(session, '[data-slot=notes-list-page] button[aria-label="New note"]');
    await find(session, EDITOR, "the note editor");
    await type(session, TITLE, "Written before the restart");
    // WebDriver's typing reaches inputs only; the editable body takes text as the system's input
    // method hands it over.
    await click(session, EDITOR);
    await session.execute(`document.querySelector(arguments[0]).focus(); document.execCommand("insertText", false, arguments[1]);`, [
      EDITOR,
      "Milk, bread and tea",
    ]);
    await waitFor(
      async () => (await storedNotes(session)).some((note) => note.content.includes("Milk, bread and tea")),
      "the note's body to be stored",
      30000,
    );
    const [note] = await storedNotes(session);
    assert.equal(note.title, "Written before the restart");

    await app.stop();
    app = await openApp();
    await waitForPath(app.session, "/");
    await go(app.session, "/notes");
    await waitForText(app.session, "Written before the restart");
    await waitForText(app.session, "Milk, bread and tea");
    await click(app.session, "[data-slot=note-card]");
    await waitForPath(app.session, `/notes/${note.id}`);
    await find(app.session, EDITOR, "the note editor after the restart");
    // The editor mounts empty and then takes the stored body: wait for it, then check it.
    const body = () => app.session.execute(`return document.querySelector(arguments[0])?.textContent ?? ""`, [EDITOR]);
    await waitFor(async () => (await body()).includes("Milk, bread and tea"), "the note's body in the editor");
    assert.match(await body(), /Milk, bread and tea/);
  });
});
