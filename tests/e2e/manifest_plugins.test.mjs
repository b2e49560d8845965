// The shell plugins that pages use, in the real application: clipboard, OS facts, the user's
// folders, window queries and notification permission.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startApp } from "./lib/webdriver.mjs";

describe("shell plugins of the main window", () => {
  let driver;
  let session;
  before(async () => ({ driver, session } = await startApp()));
  after(async () => {
    await session?.end();
    await driver?.stop();
  });

  const value = async (command, args = {}) => {
    const answer = await session.invoke(command, args);
    assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };

  it("writes and reads the clipboard", async () => {
    await value("plugin:clipboard-manager|write_text", { text: "copied from Ulmio ✓" });
    assert.equal(await value("plugin:clipboard-manager|read_text"), "copied from Ulmio ✓");
  });

  it("receives a call's body whole, small or larger than what is read at once", async () => {
    // Past 1 MiB the rest of a body is read asynchronously: the text must come through intact
    // across that boundary, multi-byte characters included.
    for (const size of [1, 1 << 20, 3 << 20]) {
      const text = "é✓x".repeat(Math.ceil(size / 6)).slice(0, size);
      await value("plugin:clipboard-manager|write_text", { text });
      assert.equal(await value("plugin:clipboard-manager|read_text"), text, `a text of ${size} characters`);
    }
  });

  it("reports Linux facts, also handed to the page at start", async () => {
    assert.equal(await value("plugin:os|os_type"), "linux");
    assert.equal(await value("plugin:os|family"), "unix");
    assert.equal(await value("plugin:os|exe_extension"), "");
    const info = await session.execute("return window.__ULMIO_OS_INFO__");
    assert.equal(info.eol, "\n");
    assert.equal(info.platform, "linux");
    assert.equal(info.arch, await value("plugin:os|arch"));
  });

  it("resolves the user's folders and joins paths", async () => {
    assert.equal(await value("plugin:path|resolve_directory", { directory: "home" }), process.env.HOME);
    const documents = await value("plugin:path|resolve_directory", { directory: "document" });
    assert.ok(documents.startsWith("/"), documents);
    assert.equal(await value("plugin:path|join", { paths: ["/a", "b", "../c.txt"] }), "/a/c.txt");
  });

  it("answers window queries for the calling window", async () => {
    assert.equal(await value("plugin:window|title"), "Ulmio");
    const scale = await value("plugin:window|scale_factor");
    assert.deepEqual(await value("plugin:window|inner_size"), { width: 640 * scale, height: 900 * scale });
    assert.equal(await value("plugin:window|is_maximized"), false);
    assert.deepEqual(await value("plugin:window|get_all_windows"), ["main"]);
  });

  it("grants notifications and replaces the page's interface", async () => {
    assert.equal(await value("plugin:notification|is_permission_granted"), true);
    assert.equal(await session.execute("return Notification.permission"), "granted");
  });
});
