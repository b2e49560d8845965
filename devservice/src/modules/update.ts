// The download host's update manifest, so that the app's update notifier can be seen at work.
// GET /latest.json answers the manifest: by default the app's own version, so a newcomer sees no
// update toast; POST /__control/update/manifest replaces it with any JSON body (a newer version,
// or a malformed one to see that the app shows nothing), and POST /__control/update/status
// {"status": N} makes /latest.json answer that status instead. GET /__control/update/requests
// counts the manifest requests so far, so that a test can tell a page that never asked from one
// whose answer came too late.
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { DevService } from "../app.js";

// The version the app is built with: the project's version in the repository's top CMakeLists.txt,
// found from this file's place in the tree (src/ when run from source, dist/src/ when built).
export function appVersion(from = dirname(fileURLToPath(import.meta.url))): string {
  for (let dir = from; ; dir = dirname(dir)) {
    const file = join(dir, "CMakeLists.txt");
    if (existsSync(file)) {
      const found = /project\(\s*ulmio\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(readFileSync(file, "utf8"));
      if (found) return found[1]!;
    }
    if (dirname(dir) === dir) return "0.0.0";
  }
}

export function register(app: DevService): void {
  let manifest: unknown = {
    version: appVersion(),
    downloadUrl: "https://127.0.0.1:8443/downloads/ulmio-latest.deb",
  };
  let status = 200;
  let requests = 0;

  app.route("GET", "/latest.json", (_req, res) => {
    requests += 1;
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

  app.route("GET", "/__control/update/requests", (_req, res) => {
    app.sendJson(res, 200, { count: requests });
  });

  app.route("POST", "/__control/update/status", (req, res) => {
    const body = req.json<{ status?: unknown }>();
    const wanted = Number(body.status);
    status = Number.isInteger(wanted) && wanted >= 200 && wanted <= 599 ? wanted : 200;
    app.sendJson(res, 200, { ok: true, status });
  });
}
