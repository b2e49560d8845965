import { firstScreenPainted } from "@/shell/first-screen";
import { startClerk } from "./ready";

/** Created once, when this module loads: resolves to the loaded SDK instance. */
export const clerkReady = startClerk(firstScreenPainted);
