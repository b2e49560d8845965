// What the benchmarks that drive the real app do around their measurement: the development
// service for the run, the app started through WebDriver (signed in through its screens) and,
// whatever happens, closed again and waited for, so that the next run starts on a quiet machine.
import { startDevService } from "../../../tests/e2e/lib/devservice.mjs";
import { signInFirstTime } from "../../../tests/e2e/lib/page.mjs";
import { Driver, alive, appPidOf, waitFor } from "../../../tests/e2e/lib/webdriver.mjs";

/** Runs `fn(service)` with the development service started under `name`; releases it after. */
export async function withDevService(name, fn) {
  const service = await startDevService({ name });
  try {
    return await fn(service);
  } finally {
    await service.release();
  }
}

/**
 * Starts the app (with the environment this process has now) and runs `fn({ driver, session, pid })`;
 * with `account`, signed in through the sign-in screens first. Then closes the window and waits for
 * the app to exit.
 */
export async function withApp(fn, { account } = {}) {
  const driver = await Driver.start();
  const session = await driver.newSession();
  const pid = appPidOf(driver);
  try {
    if (account) await signInFirstTime(session, account);
    return await fn({ driver, session, pid });
  } finally {
    await session.closeWindow().catch(() => {});
    await waitFor(() => !alive(pid), "the app to exit", 60000).catch(() => {});
    await session.end();
    await driver.stop();
  }
}
