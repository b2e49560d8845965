// Room tokens of the voice session. No room server runs here: the token names a room URL that
// nothing serves, and the app's tests drive a scripted room of their own. (The transcript
// messages of a session are stored by the chat module.)
import { createHmac, randomBytes, randomUUID } from "node:crypto";
import type { ServerResponse } from "node:http";
import type { DevRequest, DevService } from "../app.js";
import { serviceOrigin } from "./studio.js";

class Detail extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export function register(service: DevService): void {
  const secret = randomBytes(32);
  let tokenFailure: { status: number; detail: string } | null = null;
  // The room URL the tokens name; tests point it at a port where nothing listens.
  let serverUrl: string | null = null;
  const requests: Array<Record<string, unknown>> = [];
  const route = (method: string, pattern: string, handler: (req: DevRequest, res: ServerResponse) => unknown) =>
    service.route(method, pattern, async (req, res) => {
      try {
        await handler(req, res);
      } catch (error) {
        if (!(error instanceof Detail)) throw error;
        service.sendJson(res, error.status, { detail: error.message });
      }
    });
  const userOf = (req: DevRequest) => {
    if (!req.userId) throw new Detail(401, "Not authenticated.");
    return req.userId;
  };

  route("POST", "/api/livekit/token", (req, res) => {
    const userId = userOf(req);
    const desktopId = req.headers["x-ulmio-desktop-id"];
    const body = req.json<Record<string, unknown>>();
    requests.push({ ...body, header_desktop_id: desktopId ?? null, user: userId });
    if (tokenFailure) throw new Detail(tokenFailure.status, tokenFailure.detail);
    if (typeof desktopId !== "string" || desktopId === "") throw new Detail(400, "Missing desktop id");
    const claims = Buffer.from(
      JSON.stringify({
        sub: userId,
        room: `voice-${randomUUID()}`,
        conversation_id: body.conversation_id ?? null,
        exp: Math.floor(Date.now() / 1000) + 600,
      }),
    ).toString("base64url");
    const signature = createHmac("sha256", secret).update(claims).digest("base64url");
    service.sendJson(res, 200, {
      server_url: serverUrl ?? `${serviceOrigin(req).replace(/^https:/, "wss:")}/__room`,
      token: `${claims}.${signature}`,
    });
  });

  // Tests: the token requests seen, a token failure on request, and the room URL of the tokens
  // ({"serverUrl": null} goes back to the default).
  route("GET", "/__control/voice/token-requests", (_req, res) => service.sendJson(res, 200, requests));
  route("POST", "/__control/voice/settings", (req, res) => {
    const body = req.json<{ tokenStatus?: number; tokenDetail?: string; serverUrl?: string | null }>();
    tokenFailure = typeof body.tokenStatus === "number" ? { status: body.tokenStatus, detail: body.tokenDetail ?? "Token refused" } : null;
    if ("serverUrl" in body) {
      if (body.serverUrl !== null && (typeof body.serverUrl !== "string" || !/^wss?:\/\//.test(body.serverUrl))) {
        throw new Detail(422, "serverUrl must be a ws:// or wss:// URL or null");
      }
      serverUrl = body.serverUrl;
    }
    service.sendJson(res, 200, { tokenFailure, serverUrl });
  });
}
