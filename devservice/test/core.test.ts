import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { DevHttpError, DevServiceCore } from "../src/app.js";
import { signSessionToken } from "../src/session-token.js";
import { TestService } from "./helpers.js";

describe("the service core", () => {
  let service: TestService;
  before(async () => {
    service = await TestService.start();
    const core: DevServiceCore = service.running.core;
    core.route("GET", "/api/things/:id", (req, res) => core.sendJson(res, 200, { id: req.params.id, user: req.userId }));
    core.route("PATCH", "/api/things/:id", (req, res) => core.sendJson(res, 200, { method: req.method, body: req.json() }));
    core.route("POST", "/api/fail", () => {
      throw new DevHttpError(409, "already there");
    });
    core.route("POST", "/api/crash", () => {
      throw new Error("boom");
    });
  });
  after(() => service.stop());

  it("matches route parameters, percent-decoded", async () => {
    const answer = await service.send("GET", "/api/things/a%20b");
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.body, { id: "a b", user: null });
  });

  it("applies ?_method= to a POST", async () => {
    const answer = await service.send("POST", "/api/things/7?_method=PATCH", { body: '{"x":1}' });
    assert.deepEqual(answer.body, { method: "PATCH", body: { x: 1 } });
  });

  it("gives the user of a valid session token, and none for a forged or expired one", async () => {
    const now = Math.floor(Date.now() / 1000);
    const good = signSessionToken({ sub: "user_1", sid: "sess_1", iss: "t", iat: now, exp: now + 60 });
    const expired = signSessionToken({ sub: "user_1", sid: "sess_1", iss: "t", iat: now - 120, exp: now - 60 });
    const [head, , sig] = good.split(".");
    const forgedBody = Buffer.from(JSON.stringify({ sub: "user_2", sid: "s", iss: "t", iat: now, exp: now + 60 })).toString("base64url");
    const cases: Array<[string, string | null]> = [
      [`Bearer ${good}`, "user_1"],
      [`Bearer ${expired}`, null],
      [`Bearer ${head}.${forgedBody}.${sig}`, null],
      [good, null],
      ["Bearer not.a.jwt", null],
    ];
    for (const [authorization, user] of cases) {
      const answer = await service.send("GET", "/api/things/1", { headers: { authorization } });
      assert.equal(answer.body.user, user, authorization);
    }
  });

  it("answers errors as JSON: a handler's status, 400 on bad JSON, 404, 405 and 500", async () => {
    const cases: Array<[string, string, string | undefined, number]> = [
      ["POST", "/api/fail", undefined, 409],
      ["POST", "/api/things/1?_method=PATCH", "{bad", 400],
      ["GET", "/api/nothing", undefined, 404],
      ["DELETE", "/api/things/1", undefined, 405],
      ["POST", "/api/crash", undefined, 500],
    ];
    for (const [method, path, body, status] of cases) {
      const answer = await service.send(method, path, { body });
      assert.equal(answer.status, status, `${method} ${path}`);
      assert.equal(typeof answer.body.error, "string");
    }
  });

  it("answers a CORS preflight from the app's scheme and exposes the client token header", async () => {
    const answer = await service.send("OPTIONS", "/api/things/1", {
      headers: {
        origin: "customprotocol://localhost",
        "access-control-request-method": "POST",
        "access-control-request-headers": "authorization,x-ulmio-desktop-id",
      },
    });
    assert.equal(answer.status, 204);
    assert.equal(answer.headers["access-control-allow-origin"], "customprotocol://localhost");
    assert.equal(answer.headers["access-control-allow-headers"], "authorization,x-ulmio-desktop-id");
    assert.equal(answer.headers["access-control-expose-headers"], "Authorization");
  });
});
