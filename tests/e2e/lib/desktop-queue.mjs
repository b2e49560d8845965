// The development service's desktop request queue as tests drive it: queue a request as the
// remote agent does and wait for what the app posts back; and signing in to the app through its
// sign-in screen, as the user does before the app takes any request.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { click, find, type, waitForPath } from "./page.mjs";
import { alive, descendantsOf, waitFor } from "./webdriver.mjs";

/** Queues `method` with `payload` for any signed-in desktop; resolves with the request's id. */
export async function enqueue(service, method, payload) {
  const queued = await service.call("POST", "/__control/desktop/enqueue", { method, payload });
  assert.equal(queued.status, 200, JSON.stringify(queued.body));
  return queued.body.request_id;
}

/** The first result posted for request `id` (accepted or not): {status, body, ...}. */
export function postedResult(service, id, what, timeoutMs = 90_000) {
  return waitFor(
    async () => {
      const answer = await service.call("GET", `/__control/desktop/results/${id}?wait_seconds=5`);
      return answer.status === 200 ? answer.body[0] : null;
    },
    what,
    timeoutMs,
  );
}

/** Resolves once a desktop waits at the service for its next request. */
export const desktopWaiting = (service) =>
  waitFor(async () => (await service.call("GET", "/__control/desktop/waiting")).body.next > 0, "the desktop to wait for work");

/** Signs in through the sign-in screen of a returning user and waits for the signed-in shell. */
export async function signIn(session, { email, password }) {
  await waitForPath(session, "/sign-in", 60_000);
  await type(session, { label: "Email address" }, email);
  await type(session, { label: "Password" }, password);
  await click(session, { button: "Sign in" });
  await find(session, "[data-slot=app-shell]", "the signed-in shell");
}

/** The page processes (WebKit's web processes) of the app run `appPid`. */
export function webProcessesOf(appPid) {
  return descendantsOf(appPid).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").trim().startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
}

/**
 * Ends the app run `pid` itself: SIGTERM, then SIGKILL if it is still there after `graceMs`.
 * After a page crash the driver's session end leaves the app running, and an app left behind
 * keeps the test's output open, so the runner would wait on it.
 */
export async function endApp(pid, graceMs = 10_000) {
  if (pid === undefined || !alive(pid)) return;
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return; // already gone
  }
  try {
    await waitFor(() => !alive(pid), "the app to end", graceMs);
  } catch {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // gone meanwhile
    }
  }
}
