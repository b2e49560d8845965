// What a non-2xx reply of the service says went wrong. Each call words its own fallback; the
// chat reads more fields of the same body (`replyJson`).

/** The reply's body as JSON; undefined when it is empty or not JSON. */
export async function replyJson(response: Response): Promise<unknown> {
  try {
    return (await response.json()) as unknown;
  } catch {
    return undefined;
  }
}

/** A reply's non-empty "detail" text, if its body has one. */
function replyDetail(body: unknown): string | undefined {
  const detail = typeof body === "object" && body !== null ? (body as { detail?: unknown }).detail : undefined;
  return typeof detail === "string" && detail !== "" ? detail : undefined;
}

const requestFailed = (status: number) => `Request failed: ${status}`;

/** A non-2xx reply's failure: its non-empty "detail", else the fallback's wording of the status. */
export async function replyFailure(response: Response, fallback: (status: number) => string = requestFailed): Promise<Error> {
  return new Error(replyDetail(await replyJson(response)) ?? fallback(response.status));
}
