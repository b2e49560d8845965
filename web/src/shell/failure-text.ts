// The wording seam for failures that reach the user: what a failure says of itself. The shell's
// calls reject with the native side's strings, other layers with errors.

/** The text of any failure: an error's message, or the value itself as text. */
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === "string" ? failure : String(failure);
}

/** A failure's own non-empty text, if it has one; the screen words the rest itself. */
export function ownFailureText(failure: unknown): string | undefined {
  if (failure instanceof Error && failure.message) return failure.message;
  if (typeof failure === "string" && failure) return failure;
  return undefined;
}
