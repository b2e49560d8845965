// The download host's update manifest, so that the app's update notifier can be seen at work.
// GET /latest.json answers the manifest; POST /__control/update/manifest replaces it with any
// JSON body (a malformed one included, to see that the app shows nothing), and
// POST /__control/update/status {"status": N} makes /latest.json answer that status instead.
import type { DevService } from "../app.js";

export function register(app: DevService): void {
  let manifest: unknown = { version: "99.0.0", downloadUrl: "https://127.0.0.1:8443/downloads/ulmio-latest.deb" };
  let status = 200;

  app.route("GET", "/latest.json", (_req, res) => {
    if (status !== 200) {
      app.sendJson(res, status, { detail: "no manifest here" });
      return;
    }
    app.sendJson(res, 200, manifest);
  });

  app.route("POST", "/__control/update/manifest", (req, res) => {
    manifest = req.json();
    app.sendJson(res, 200, { ok: true });
  });

  app.route("POST", "/__control/update/status", (req, res) => {
    const body = req.json<{ status?: unknown }>();
    const wanted = Number(body.status);
    status = Number.isInteger(wanted) && wanted >= 200 && wanted <= 599 ? wanted : 200;
    app.sendJson(res, 200, { ok: true, status });
  });
}
