import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { TestService } from "./helpers.js";

describe("update manifest", () => {
  let service: TestService;
  before(async () => {
    service = await TestService.start();
  });
  after(async () => {
    await service.stop();
  });

  const call = (method: string, path: string, body?: unknown) =>
    service.send(method, path, {
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });

  it("serves the app's own version by default, then a replaced manifest and an error status", async () => {
    const project = readFileSync(new URL("../../../CMakeLists.txt", import.meta.url), "utf8");
    const ownVersion = /project\(ulmio VERSION (\S+)\s/.exec(project)?.[1];
    assert.ok(ownVersion, "the project's version in CMakeLists.txt");
    let answer = await call("GET", "/latest.json");
    assert.equal(answer.status, 200);
    assert.equal(answer.body.version, ownVersion);
    assert.match(answer.body.downloadUrl, /^https:\/\//);

    await call("POST", "/__control/update/manifest", { version: "0.7", downloadUrl: "http://elsewhere" });
    answer = await call("GET", "/latest.json");
    assert.deepEqual(answer.body, { version: "0.7", downloadUrl: "http://elsewhere" });

    await call("POST", "/__control/update/status", { status: 404 });
    assert.equal((await call("GET", "/latest.json")).status, 404);
    // Every request counts, whatever it was answered.
    assert.deepEqual((await call("GET", "/__control/update/requests")).body, { count: 3 });
  });
});
