// The SDK's request and response hooks: every request to the service goes out as a native
// client's (no browser credentials, the stored client authorization header, the marker that
// sends it through the shell's HTTP client), and a client authorization header that comes back
// is handed to the native half, which keeps it.
import { getClientAuthorizationHeader, holdsClientAuthorizationHeader, setClientAuthorizationHeader } from "@/shell/api/clerk";
import { NATIVE_FETCH_HEADER } from "./fetch-bridge";
import { logger } from "./logger";

export interface SdkRequest {
  url?: URL;
  headers?: Headers | HeadersInit;
  credentials?: RequestCredentials;
}

export interface SdkResponse {
  headers: Headers;
  payload?: { errors?: Array<{ code?: string }> } | null;
}

export const NATIVE_API_DASHBOARD_URL = "https://dashboard.clerk.com/last-active?path=native-applications";

function headersOf(request: SdkRequest): Headers {
  if (request.headers instanceof Headers) return request.headers;
  const headers = new Headers(request.headers);
  request.headers = headers;
  return headers;
}

export async function beforeRequest(request: SdkRequest): Promise<void> {
  request.credentials = "omit";
  request.url?.searchParams.append("_is_native", "1");
  // Read once and then known: only this page and the native half's own start change it.
  const stored = await getClientAuthorizationHeader();
  const headers = headersOf(request);
  headers.set("authorization", stored || "");
  headers.set("x-mobile", "1");
  headers.set("x-no-origin", "1");
  headers.set(NATIVE_FETCH_HEADER, "1");
}

export async function afterResponse(_request: SdkRequest, response?: SdkResponse | null): Promise<void> {
  if (!response) {
    logger.warn({}, "No response in Fapi call");
    return;
  }
  const header = response.headers?.get("authorization");
  // The service sends the header back on most answers, mostly unchanged: handing it over again
  // would cost an IPC call for nothing.
  if (header && !holdsClientAuthorizationHeader(header)) await setClientAuthorizationHeader(header);
  if (response.payload?.errors?.[0]?.code === "native_api_disabled") {
    console.error(
      "The Native API is disabled for this instance.\n" +
        "Go to Clerk Dashboard > Configure > Native applications to enable it.\n" +
        NATIVE_API_DASHBOARD_URL,
    );
  }
}
