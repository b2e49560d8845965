// Entry point: a run of the command line, or (started by a run) the session daemon.
import { DAEMON_MARKER } from "./client.js";
import { runCli } from "./cli.js";
import { runDaemon } from "./daemon.js";

if (process.argv[2] === DAEMON_MARKER) {
  void runDaemon(process.argv[3] ?? "{}");
} else {
  runCli(process.argv.slice(2));
}
