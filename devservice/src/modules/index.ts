// Every feature module of the service, one import each; `main` registers them in this order.
import type { DevService } from "../app.js";
import { register as auth } from "./auth.js";
import { register as chat } from "./chat.js";
import { register as desktop } from "./desktop.js";

export const modules: ReadonlyArray<(app: DevService) => void> = [auth, chat, desktop];
