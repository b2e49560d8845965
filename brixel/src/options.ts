// Global options, which stand before the verb.
import { echo, err, ok, type Result } from "./result.js";
import { validSessionName, type Env } from "./paths.js";

export interface GlobalOptions {
  json: boolean;
  headed: boolean;
  session: string;
  profile: string | null;
  maxOutput: number | null;
}

export interface CommandLine {
  options: GlobalOptions;
  verb: string;
  args: string[];
}

export const USAGE = "usage: brixel [--json] [--headed] [--session NAME] [--profile DIR] [--max-output N] VERB [ARGS...]";

export function parseCommandLine(argv: string[]): Result<CommandLine> {
  const options: GlobalOptions = { json: false, headed: false, session: "default", profile: null, maxOutput: null };
  let i = 0;
  while (i < argv.length && argv[i]!.startsWith("--")) {
    const raw = argv[i]!;
    const eq = raw.indexOf("=");
    const name = eq >= 0 ? raw.slice(0, eq) : raw;
    const takeValue = (): string | null => {
      if (eq >= 0) return raw.slice(eq + 1);
      i++;
      return i < argv.length ? argv[i]! : null;
    };
    switch (name) {
      case "--json":
        options.json = true;
        break;
      case "--headed":
        options.headed = true;
        break;
      case "--session": {
        const v = takeValue();
        if (v === null || !validSessionName(v)) return err("--session needs a name of 1-64 letters, digits, '.', '_' or '-'");
        options.session = v;
        break;
      }
      case "--profile": {
        const v = takeValue();
        if (!v) return err("--profile needs a directory");
        options.profile = v;
        break;
      }
      case "--max-output": {
        const v = takeValue();
        if (v === null || !/^\d{1,9}$/.test(v) || Number(v) < 1) return err("--max-output needs a positive number of bytes");
        options.maxOutput = Number(v);
        break;
      }
      default:
        return err(`unknown option ${echo(name.slice(0, 40))}; ${USAGE}`);
    }
    i++;
  }
  if (i >= argv.length) return err(`no verb given; ${USAGE}`);
  return ok({ options, verb: argv[i]!, args: argv.slice(i + 1) });
}

/** The default time-out of waits and actions, in milliseconds. */
export function defaultTimeout(env: Env): number {
  const raw = env.BRIXEL_DEFAULT_TIMEOUT;
  if (raw && /^\d{1,7}$/.test(raw.trim()) && Number(raw) > 0) return Number(raw);
  return 8000;
}
