// Input checks of the sign-in, sign-up and reset forms. Each rule names the translation key of
// its message; the first failing field's message is the form's error.
import { z } from "zod";
import type { TranslationKey } from "@/shell/i18n";

const email = z.email({ message: "auth.invalidEmail" });
const password = z.string().min(8, { message: "auth.passwordTooShort" });

export const signInSchema = z.object({ email, password });
export const signUpSchema = z.object({
  firstName: z.string().min(1, { message: "auth.firstNameRequired" }),
  lastName: z.string().min(1, { message: "auth.lastNameRequired" }),
  email,
  password,
});
export const resetRequestSchema = z.object({ email });
export const resetSchema = z.object({
  code: z.string().min(4, { message: "auth.verificationCode" }),
  password,
});

/** The message key of the first failing field, or null when every field passes. */
export function firstError(schema: z.ZodType, values: unknown): TranslationKey | null {
  const result = schema.safeParse(values);
  if (result.success) return null;
  return (result.error.issues[0]?.message ?? "auth.unexpectedError") as TranslationKey;
}
