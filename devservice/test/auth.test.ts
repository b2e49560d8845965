import assert from "node:assert/strict";
import { statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { verifySessionToken } from "../src/session-token.js";
import { FapiClient, TestService } from "./helpers.js";

function errorCode(answer: { body: any }): string {
  return answer.body.errors?.[0]?.code;
}

describe("the authentication frontend API", () => {
  let service: TestService;
  before(async () => (service = await TestService.start()));
  after(() => service.stop());

  it("hands a signed-out client no client and no token", async () => {
    const app = new FapiClient(service);
    const answer = await app.call("GET", "/v1/client");
    assert.deepEqual(answer.body, { response: null, client: null });
    assert.equal(app.token, "");
    assert.equal((await app.call("GET", "/v1/environment")).status, 200);
  });

  describe("sign-up with an e-mail code", () => {
    const email = "new.user@example.test";
    const app = () => new FapiClient(service);

    it("refuses a bad address, a short password and a taken address", async () => {
      const cases: Array<[Record<string, string>, string]> = [
        [{ email_address: "nope", password: "long enough" }, "form_param_format_invalid"],
        [{ email_address: "a@b.test", password: "seven77" }, "form_password_length_too_short"],
        [{ email_address: "READY@ulmio.test", password: "long enough" }, "form_identifier_exists"],
      ];
      for (const [form, code] of cases) {
        const answer = await app().call("POST", "/v1/client/sign_ups", form);
        assert.equal(answer.status, 422);
        assert.equal(errorCode(answer), code);
        assert.equal(typeof answer.body.errors[0].long_message, "string");
      }
    });

    it("prints a code, refuses a wrong or expired one, and signs the user in with the right one", async () => {
      const client = app();
      const created = await client.call("POST", "/v1/client/sign_ups", {
        first_name: "Ada",
        last_name: "Lovelace",
        email_address: email,
        password: "correct horse",
      });
      assert.equal(created.body.response.status, "missing_requirements");
      assert.deepEqual(created.body.response.unverified_fields, ["email_address"]);
      const id = created.body.response.id;

      await client.call("POST", `/v1/client/sign_ups/${id}/prepare_verification`, { strategy: "email_code" });
      const code = await service.codeFor(email);
      assert.ok(
        service.lines.some((l) => l.includes(email) && l.includes(code)),
        "the code is printed",
      );

      const wrong = await client.call("POST", `/v1/client/sign_ups/${id}/attempt_verification`, {
        strategy: "email_code",
        code: code === "000000" ? "111111" : "000000",
      });
      assert.equal(errorCode(wrong), "form_code_incorrect");

      await service.send("POST", `/__control/auth/expire-codes?email=${encodeURIComponent(email)}`);
      const expired = await client.call("POST", `/v1/client/sign_ups/${id}/attempt_verification`, { strategy: "email_code", code });
      assert.equal(errorCode(expired), "verification_expired");

      await client.call("POST", `/v1/client/sign_ups/${id}/prepare_verification`, { strategy: "email_code" });
      const fresh = await service.codeFor(email);
      const done = await client.call("POST", `/v1/client/sign_ups/${id}/attempt_verification`, { strategy: "email_code", code: fresh });
      assert.equal(done.body.response.status, "complete");
      const sessionId = done.body.response.created_session_id;
      const clientRecord = done.body.client;
      assert.equal(clientRecord.last_active_session_id, sessionId);
      assert.equal(clientRecord.sessions[0].user.first_name, "Ada");
      assert.equal(clientRecord.sessions[0].user.email_addresses[0].email_address, email);

      const restored = await client.call("GET", "/v1/client");
      assert.equal(restored.body.response.sessions.length, 1);
    });
  });

  describe("password sign-in", () => {
    it("refuses an unknown account and a wrong password", async () => {
      const app = new FapiClient(service);
      const unknown = await app.call("POST", "/v1/client/sign_ins", {
        strategy: "password",
        identifier: "who@x.test",
        password: "whatever1",
      });
      assert.equal(errorCode(unknown), "form_identifier_not_found");
      const wrong = await app.call("POST", "/v1/client/sign_ins", {
        strategy: "password",
        identifier: "ready@ulmio.test",
        password: "wrong-password",
      });
      assert.equal(errorCode(wrong), "form_password_incorrect");
    });

    it("asks the ready account for an e-mail code second, then gives a session and a token for it", async () => {
      const app = new FapiClient(service);
      const first = await app.call("POST", "/v1/client/sign_ins", {
        strategy: "password",
        identifier: "ready@ulmio.test",
        password: service.readyPassword(),
      });
      const signIn = first.body.response;
      assert.equal(signIn.status, "needs_second_factor");
      assert.equal(signIn.supported_second_factors[0].strategy, "email_code");
      const emailId = signIn.supported_second_factors[0].email_address_id;

      await app.call("POST", `/v1/client/sign_ins/${signIn.id}/prepare_second_factor`, {
        strategy: "email_code",
        email_address_id: emailId,
      });
      const code = await service.codeFor("ready@ulmio.test");
      const done = await app.call("POST", `/v1/client/sign_ins/${signIn.id}/attempt_second_factor`, { strategy: "email_code", code });
      assert.equal(done.body.response.status, "complete");
      const sessionId = done.body.response.created_session_id;

      const touched = await app.call("POST", `/v1/client/sessions/${sessionId}/touch`);
      assert.equal(touched.body.response.id, sessionId);
      const token = await app.call("POST", `/v1/client/sessions/${sessionId}/tokens`);
      const claims = verifySessionToken(token.body.jwt);
      assert.equal(claims?.sid, sessionId);
      assert.equal(claims?.sub, touched.body.response.user.id);

      const signedOut = await app.call("DELETE", "/v1/client/sessions");
      assert.deepEqual(signedOut.body.client.sessions, []);
      const refused = await app.call("POST", `/v1/client/sessions/${sessionId}/tokens`);
      assert.equal(refused.status, 401);
    });
  });

  describe("password reset", () => {
    it("sets a new password with the mailed code; the old one stops working", async () => {
      await service.send("POST", "/__control/auth/users", {
        body: JSON.stringify({ email: "forgetful@example.test", password: "old password" }),
      });
      const app = new FapiClient(service);
      const created = await app.call("POST", "/v1/client/sign_ins", {
        strategy: "reset_password_email_code",
        identifier: "forgetful@example.test",
      });
      assert.equal(created.body.response.status, "needs_first_factor");
      const id = created.body.response.id;
      const code = await service.codeFor("forgetful@example.test");

      const short = await app.call("POST", `/v1/client/sign_ins/${id}/attempt_first_factor`, {
        strategy: "reset_password_email_code",
        code,
        password: "short",
      });
      assert.equal(errorCode(short), "form_password_length_too_short");
      const done = await app.call("POST", `/v1/client/sign_ins/${id}/attempt_first_factor`, {
        strategy: "reset_password_email_code",
        code,
        password: "new password",
      });
      assert.equal(done.body.response.status, "complete");

      const other = new FapiClient(service);
      const old = await other.call("POST", "/v1/client/sign_ins", {
        strategy: "password",
        identifier: "forgetful@example.test",
        password: "old password",
      });
      assert.equal(errorCode(old), "form_password_incorrect");
      const fresh = await other.call("POST", "/v1/client/sign_ins", {
        strategy: "password",
        identifier: "forgetful@example.test",
        password: "new password",
      });
      assert.equal(fresh.body.response.status, "complete");
    });
  });
});

describe("the service's state across a restart", () => {
  it("keeps clients signed in and the ready account's password; the state file is private", async () => {
    let service = await TestService.start();
    const dir = service.dir;
    await service.send("POST", "/__control/auth/users", {
      body: JSON.stringify({ email: "stays@example.test", password: "password one" }),
    });
    const app = new FapiClient(service);
    await app.call("POST", "/v1/client/sign_ins", { strategy: "password", identifier: "stays@example.test", password: "password one" });
    const password = service.readyPassword();
    await service.stop(false);

    service = await TestService.start(dir);
    try {
      assert.equal(service.readyPassword(), password);
      const restored = await new FapiClient(service).call("GET", "/v1/client");
      assert.equal(restored.body.response, null, "another client sees nothing");
      const back = await Object.assign(new FapiClient(service), { token: app.token }).call("GET", "/v1/client");
      assert.equal(back.body.response.sessions[0].user.email_addresses[0].email_address, "stays@example.test");
      assert.equal(statSync(join(dir, "data", "auth.json")).mode & 0o777, 0o600);
      assert.equal(statSync(join(dir, "tls", "key.pem")).mode & 0o777, 0o600);
    } finally {
      await service.stop();
    }
  });
});
