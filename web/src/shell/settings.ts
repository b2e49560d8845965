// Compiled-in settings of the web UI. The build passes the CMake settings as VITE_ variables
// (web/CMakeLists.txt); a plain `vite` run without them leaves them empty.

/** The assistant service's base URL as the build set it ("" when none); read through the service client. */
export const SERVICE_BASE_URL: string = import.meta.env.VITE_ULMIO_SERVICE_BASE_URL ?? "";
