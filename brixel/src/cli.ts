// One run of the program: read the command line, reach the session, print one JSON report.
import { findChrome, install, MISSING_TEXT } from "./chrome.js";
import { ask, reach } from "./client.js";
import { defaultTimeout, parseCommandLine, type GlobalOptions } from "./options.js";
import { sessionPaths } from "./paths.js";
import type { Request } from "./protocol.js";
import { capReport, humanText, type Report } from "./report.js";
import { echo } from "./result.js";
import { parseBatchFlags, parseSteps } from "./verbs/batch.js";
import { VERBS, verbList } from "./verbs/index.js";

function emit(report: Report, opts: GlobalOptions | null): never {
  const capped = capReport(report, opts?.maxOutput ?? null);
  let out = "";
  if (!opts?.json) {
    const text = humanText(capped);
    if (text) out += text + "\n";
  }
  out += JSON.stringify(capped) + "\n";
  process.stdout.write(out, () => process.exit(report.success ? 0 : 1));
  // Exit from the write callback; keep the event loop waiting until then.
  return new Promise<never>(() => undefined) as never;
}

const fail = (error: string, opts: GlobalOptions | null): never => emit({ success: false, error }, opts);

function readStdin(): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = "";
    process.stdin.setEncoding("utf8");
    process.stdin.on("data", (c: string) => { text += c; });
    process.stdin.on("end", () => resolve(text));
    process.stdin.on("error", reject);
  });
}

export async function runCli(argv: string[]): Promise<void> {
  const parsedLine = parseCommandLine(argv);
  if (!parsedLine.ok) {
    const json = argv.includes("--json");
    return fail(parsedLine.error, { json, headed: false, session: "default", profile: null, maxOutput: null });
  }
  const { options, verb, args } = parsedLine.value;

  if (verb === "install") {
    if (args.length) return fail("install takes no arguments", options);
    const r = install();
    return r.ok ? emit({ success: true, data: { installed: true, downloaded: false, ...r.value } }, options) : fail(r.error, options);
  }

  const request: Request = { verb, args, timeout: defaultTimeout() };
  if (verb === "batch") {
    const flags = parseBatchFlags(args);
    if (!flags.ok) return fail(flags.error, options);
    const steps = parseSteps(await readStdin());
    if (!steps.ok) return fail(steps.error, options);
    request.steps = steps.value;
    request.bail = flags.value.bail;
  } else if (verb === "close") {
    if (args.length) return fail("close takes no arguments", options);
  } else {
    const v = VERBS.get(verb);
    if (!v) return fail(`unknown verb ${echo(verb)}; verbs: ${verbList()}`, options);
    const p = v.parse(args);
    if (!p.ok) return fail(p.error, options);
  }

  const paths = sessionPaths(options.session, options.profile);
  if (!paths.ok) return fail(paths.error, options);

  // Closing needs no browser: with no daemon there is nothing to close.
  const chrome = verb === "close" ? null : findChrome();
  if (verb !== "close" && chrome === null) return fail(MISSING_TEXT, options);

  const conn = await reach(paths.value, chrome, options.headed);
  if (!conn.ok) {
    if (verb === "close") return emit({ success: true, data: { closed: false, session: options.session, reason: "no session running" } }, options);
    return fail(conn.error, options);
  }
  const reply = await ask(conn.value.sock, request);
  if (!reply.ok) return fail(reply.error, options);
  const r = reply.value;
  const lifecycle = {
    session: options.session,
    daemon: conn.value.started ? ("started" as const) : ("running" as const),
    daemonPid: r.pid,
    browser: r.browser,
  };
  const report: Report = r.success
    ? { success: true, data: r.data ?? null, lifecycle }
    : { success: false, error: r.error ?? "failed", ...(r.data !== undefined ? { data: r.data } : {}), lifecycle };
  return emit(report, options);
}
