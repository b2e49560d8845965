// What a non-2xx reply of the service says went wrong.

/** A non-2xx reply's failure: its non-empty "detail", else "<fallback>: <status>". */
export async function replyFailure(response: Response, fallback = "Request failed"): Promise<Error> {
  let detail: unknown;
  try {
    detail = ((await response.json()) as { detail?: unknown } | null)?.detail;
  } catch {
    detail = undefined;
  }
  return new Error(typeof detail === "string" && detail !== "" ? detail : `${fallback}: ${response.status}`);
}
