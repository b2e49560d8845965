// The text shown for a failed SDK call: the service's own long message where it gave one.

interface ServiceError {
  message?: string;
  longMessage?: string;
  long_message?: string;
}

export function authErrorMessage(error: unknown, firstFallback: string, secondFallback: string): string {
  const errors = (error as { errors?: unknown } | null)?.errors;
  if (Array.isArray(errors) && errors.length > 0) {
    const first = errors[0] as ServiceError;
    return first?.longMessage || first?.long_message || first?.message || firstFallback;
  }
  if (error instanceof Error) return error.message;
  return secondFallback;
}
