import assert from "node:assert/strict";
import { inflateSync } from "node:zlib";
import { after, before, describe, it } from "node:test";
import { signSessionToken } from "../src/session-token.js";
import { TestService } from "./helpers.js";

function bearer(user: string): Record<string, string> {
  const iat = Math.floor(Date.now() / 1000);
  const token = signSessionToken({ sub: user, sid: `sess_${user}`, iss: "test", iat, exp: iat + 3600 });
  return { authorization: `Bearer ${token}`, "content-type": "application/json" };
}

describe("studio module", () => {
  let service: TestService;
  before(async () => {
    service = await TestService.start();
  });
  after(() => service.stop());

  it("connects through a page of its own and disconnects by an encoded id", async () => {
    const h = { headers: bearer("user_a") };
    const connect = await service.send("POST", "/api/composio/connect", { ...h, body: JSON.stringify({ toolkit: "Slack" }) });
    assert.equal(connect.status, 200);
    const redirect = new URL(connect.body.redirect_url);
    assert.equal(redirect.protocol, "https:");
    assert.equal(redirect.pathname, "/connect/slack");
    // The page is on this service, port included.
    assert.equal(redirect.host, new URL(service.running.url).host);
    let list = await service.send("GET", "/api/composio/connections", h);
    assert.deepEqual(
      list.body.map((c: any) => [c.toolkit, c.status]),
      [["slack", "INITIATED"]],
    );
    assert.equal((await service.send("GET", redirect.pathname + redirect.search)).status, 200);
    list = await service.send("GET", "/api/composio/connections", h);
    assert.equal(list.body[0].status, "ACTIVE");
    // Another user sees nothing.
    assert.deepEqual((await service.send("GET", "/api/composio/connections", { headers: bearer("user_b") })).body, []);
    await service.send("POST", "/__control/studio/connections", {
      body: JSON.stringify({ user: "user_a", connections: [{ id: "odd/id?#", toolkit: "Custom", status: "active" }] }),
    });
    const gone = await service.send("DELETE", `/api/composio/connections/${encodeURIComponent("odd/id?#")}`, h);
    assert.equal(gone.status, 204);
    assert.deepEqual((await service.send("GET", "/api/composio/connections", h)).body, []);
    assert.equal((await service.send("GET", "/api/composio/connections")).status, 401);
  });

  it("keeps memories: create, update, delete", async () => {
    const h = { headers: bearer("user_m") };
    const made = await service.send("POST", "/api/mem0/memories", { ...h, body: JSON.stringify({ content: "Likes tea" }) });
    assert.equal(made.body.content, "Likes tea");
    const patched = await service.send("PATCH", `/api/mem0/memories/${made.body.id}`, {
      ...h,
      body: JSON.stringify({ content: "Likes green tea" }),
    });
    assert.equal(patched.body.content, "Likes green tea");
    assert.equal((await service.send("DELETE", `/api/mem0/memories/${made.body.id}`, h)).status, 204);
    assert.equal((await service.send("DELETE", `/api/mem0/memories/${made.body.id}`, h)).status, 404);
    assert.equal((await service.send("POST", "/api/mem0/memories", { ...h, body: JSON.stringify({ content: " " }) })).status, 422);
  });

  it("answers research with sources and images as PNGs", async () => {
    const h = { headers: bearer("user_r") };
    const research = await service.send("POST", "/api/research/run", { ...h, body: JSON.stringify({ query: "tea", mode: "deep" }) });
    assert.match(research.body.answer, /deep/);
    assert.equal(research.body.sources.length, 2);
    const failed = await service.send("POST", "/api/research/run", { ...h, body: JSON.stringify({ query: "/fail", mode: "web" }) });
    assert.equal(failed.status, 502);
    assert.ok(failed.body.detail);

    const image = await service.send("POST", "/api/images/generate", {
      ...h,
      body: JSON.stringify({ prompt: "a cat", size: "1536x1024" }),
    });
    const png = Buffer.from(image.body.b64_json, "base64");
    assert.deepEqual([...png.subarray(1, 4)], [0x50, 0x4e, 0x47]);
    assert.equal(png.readUInt32BE(16), 24);
    assert.equal(png.readUInt32BE(20), 16);
    const idatLength = png.readUInt32BE(33);
    assert.equal(inflateSync(png.subarray(41, 41 + idatLength)).length, 16 * (1 + 24 * 3));
    assert.equal((await service.send("POST", "/api/images/generate", { ...h, body: JSON.stringify({ prompt: "x /fail" }) })).status, 502);
  });
});

describe("voice module", () => {
  let service: TestService;
  before(async () => {
    service = await TestService.start();
  });
  after(() => service.stop());

  it("hands out a room token for a desktop and refuses on request", async () => {
    const headers = { ...bearer("user_v"), "x-ulmio-desktop-id": "desk-1" };
    const body = JSON.stringify({ conversation_id: "c1", language: "en", answer_style: "balanced", desktop_id: "desk-1" });
    const answer = await service.send("POST", "/api/livekit/token", { headers, body });
    assert.equal(answer.status, 200);
    assert.equal(answer.body.server_url, `wss://${new URL(service.running.url).host}/__room`);
    assert.ok(answer.body.token.length > 20);
    const seen = await service.send("GET", "/__control/voice/token-requests");
    assert.deepEqual(seen.body[0], {
      conversation_id: "c1",
      language: "en",
      answer_style: "balanced",
      desktop_id: "desk-1",
      header_desktop_id: "desk-1",
      user: "user_v",
    });
    await service.send("POST", "/__control/voice/settings", {
      body: JSON.stringify({ tokenStatus: 401, tokenDetail: "Voice is not enabled" }),
    });
    const refused = await service.send("POST", "/api/livekit/token", { headers, body });
    assert.deepEqual([refused.status, refused.body.detail], [401, "Voice is not enabled"]);
    // The room URL moves on request and back.
    await service.send("POST", "/__control/voice/settings", { body: JSON.stringify({ serverUrl: "wss://127.0.0.1:9/" }) });
    assert.equal((await service.send("POST", "/api/livekit/token", { headers, body })).body.server_url, "wss://127.0.0.1:9/");
    assert.equal(
      (await service.send("POST", "/__control/voice/settings", { body: JSON.stringify({ serverUrl: "file:///x" }) })).status,
      422,
    );
    await service.send("POST", "/__control/voice/settings", { body: JSON.stringify({ serverUrl: null }) });
    assert.match((await service.send("POST", "/api/livekit/token", { headers, body })).body.server_url, /\/__room$/);
  });
});
