// Compiled-in settings of the web UI. The build passes the CMake settings as VITE_ variables
// (web/CMakeLists.txt); a plain `vite` run without them leaves them empty.
import { trimBaseUrl } from "./service/base-url";

/** The assistant service's base URL, without a trailing "/" ("" when the build set none). */
export const SERVICE_BASE_URL: string = trimBaseUrl(import.meta.env.VITE_ULMIO_SERVICE_BASE_URL ?? "");
