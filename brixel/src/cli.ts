// One run of the program: read the command line, reach the session, produce one JSON report.
// The same steps serve a run in its own process and a run that a native front forwards to the
// session daemon; `Caller` holds what differs between the two.
import { findChrome, install, MISSING_TEXT } from "./chrome.js";
import { ask, reach } from "./client.js";
import type { DaemonReply } from "./daemon.js";
import { defaultTimeout, parseCommandLine, type GlobalOptions } from "./options.js";
import { sessionPaths, type Env, type SessionPaths } from "./paths.js";
import type { Request } from "./protocol.js";
import { capReport, humanText, type Report } from "./report.js";
import { echo, ok, type Result } from "./result.js";
import { parseBatchFlags, parseSteps } from "./verbs/batch.js";
import { VERBS, verbList } from "./verbs/index.js";

/** A way to put one request to the session's daemon. */
export interface DaemonLink {
  /** Whether reaching the daemon started it. */
  started: boolean;
  ask(req: Request): Promise<Result<DaemonReply>>;
}

/** The session belongs to another daemon than the one asked to run the command. */
export const ELSEWHERE = Symbol("elsewhere");

export interface Caller {
  env: Env;
  /** The working directory, asked for only when a relative path needs it. */
  cwd(): string;
  readStdin(): Promise<string>;
  reach(paths: SessionPaths, chrome: string | null, headed: boolean): Promise<Result<DaemonLink> | typeof ELSEWHERE>;
}

/** What the run prints on standard output, and its exit status. */
export interface Outcome {
  text: string;
  code: number;
}

function emit(report: Report, opts: GlobalOptions | null): Outcome {
  const capped = capReport(report, opts?.maxOutput ?? null);
  let text = "";
  if (!opts?.json) {
    const human = humanText(capped);
    if (human) text += human + "\n";
  }
  text += JSON.stringify(capped) + "\n";
  return { text, code: report.success ? 0 : 1 };
}

const fail = (error: string, opts: GlobalOptions | null): Outcome => emit({ success: false, error }, opts);

/** The report of a run that failed inside the program itself. */
export function internalError(e: unknown): Outcome {
  return { text: JSON.stringify({ success: false, error: `internal error: ${(e as Error)?.message ?? e}` }) + "\n", code: 1 };
}

export async function runCommand(argv: string[], caller: Caller): Promise<Outcome | typeof ELSEWHERE> {
  const parsedLine = parseCommandLine(argv);
  if (!parsedLine.ok) {
    const json = argv.includes("--json");
    return fail(parsedLine.error, { json, headed: false, session: "default", profile: null, maxOutput: null });
  }
  const { options, verb, args } = parsedLine.value;

  if (verb === "install") {
    if (args.length) return fail("install takes no arguments", options);
    const r = install(caller.env);
    return r.ok ? emit({ success: true, data: { installed: true, downloaded: false, ...r.value } }, options) : fail(r.error, options);
  }

  const request: Request = { verb, args, timeout: defaultTimeout(caller.env), cwd: caller.cwd() };
  if (verb === "batch") {
    const flags = parseBatchFlags(args);
    if (!flags.ok) return fail(flags.error, options);
    const steps = parseSteps(await caller.readStdin());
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

  const paths = sessionPaths(options.session, options.profile, caller.env, caller.cwd);
  if (!paths.ok) return fail(paths.error, options);

  // Closing needs no browser: with no daemon there is nothing to close.
  const chrome = verb === "close" ? null : findChrome(caller.env);
  if (verb !== "close" && chrome === null) return fail(MISSING_TEXT, options);

  const conn = await caller.reach(paths.value, chrome, options.headed);
  if (conn === ELSEWHERE) return ELSEWHERE;
  if (!conn.ok) {
    if (verb === "close")
      return emit({ success: true, data: { closed: false, session: options.session, reason: "no session running" } }, options);
    return fail(conn.error, options);
  }
  const reply = await conn.value.ask(request);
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

function readStdin(): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = "";
    process.stdin.setEncoding("utf8");
    process.stdin.on("data", (c: string) => {
      text += c;
    });
    process.stdin.on("end", () => resolve(text));
    process.stdin.on("error", reject);
  });
}

/** A run in its own process: it reaches the daemon over the socket, starting it when needed. */
const ownProcess: Caller = {
  env: process.env,
  cwd: () => process.cwd(),
  readStdin,
  reach: async (paths, chrome, headed) => {
    const conn = await reach(paths, chrome, headed);
    if (!conn.ok) return conn;
    const { sock, started } = conn.value;
    return ok({ started, ask: (req) => ask(sock, req) });
  },
};

function print({ text, code }: Outcome): void {
  // Exit from the write callback, once the report has left.
  process.stdout.write(text, () => process.exit(code));
}

export function runCli(argv: string[]): void {
  runCommand(argv, ownProcess).then(
    // Only a daemon answers ELSEWHERE; a run in its own process reaches its own session.
    (out) => print(out === ELSEWHERE ? internalError("no session") : out),
    (e: unknown) => print(internalError(e)),
  );
}
