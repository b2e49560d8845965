import { useState, type FormEvent } from "react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { authErrorMessage } from "./errors";
import { useFinishAuth } from "./finish";
import { FormError, LabelledInput } from "./form-parts";
import { OtpVerification } from "./otp-verification";
import { useAuthSdk } from "./sdk-port";
import { firstError, signUpSchema } from "./validation";

export function SignUpForm() {
  const { t } = useI18n();
  const sdk = useAuthSdk();
  const finish = useFinishAuth();
  const [step, setStep] = useState<"form" | "verifying">("form");
  const [firstName, setFirstName] = useState("");
  const [lastName, setLastName] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    const signUp = sdk.signUp;
    if (!sdk.isLoaded || !signUp) return;
    const invalid = firstError(signUpSchema, { firstName, lastName, email, password });
    if (invalid) {
      setError(t(invalid));
      return;
    }
    setSubmitting(true);
    try {
      await signUp.create({ firstName, lastName, emailAddress: email, password });
      await signUp.prepareEmailAddressVerification({ strategy: "email_code" });
      setStep("verifying");
    } catch (e) {
      setError(authErrorMessage(e, t("common.somethingWentWrong"), t("auth.unexpectedError")));
    } finally {
      setSubmitting(false);
    }
  };

  const verify = async (code: string) => {
    setError(null);
    if (!sdk.signUp) return;
    try {
      const attempt = await sdk.signUp.attemptEmailAddressVerification({ code });
      if (attempt.status === "complete" && attempt.createdSessionId) await finish(attempt.createdSessionId);
    } catch (e) {
      setError(authErrorMessage(e, "Verification failed", "An unexpected error occurred"));
    }
  };

  const resend = async () => {
    setError(null);
    if (!sdk.signUp) return;
    try {
      await sdk.signUp.prepareEmailAddressVerification({ strategy: "email_code" });
    } catch (e) {
      setError(authErrorMessage(e, "Failed to resend code", "An unexpected error occurred"));
      throw e;
    }
  };

  if (step === "verifying") {
    return <OtpVerification email={email} onVerify={verify} onResend={resend} error={error} />;
  }

  return (
    <form onSubmit={(e) => void submit(e)} className="flex flex-col gap-4">
      <div className="grid grid-cols-2 gap-3">
        <LabelledInput
          id="sign-up-first-name"
          label={t("auth.firstName")}
          placeholder="John"
          autoComplete="given-name"
          value={firstName}
          onChange={(e) => setFirstName(e.target.value)}
        />
        <LabelledInput
          id="sign-up-last-name"
          label={t("auth.lastName")}
          placeholder="Doe"
          autoComplete="family-name"
          value={lastName}
          onChange={(e) => setLastName(e.target.value)}
        />
      </div>
      <LabelledInput
        id="sign-up-email"
        label={t("auth.email")}
        type="email"
        placeholder="you@example.com"
        autoComplete="email"
        value={email}
        onChange={(e) => setEmail(e.target.value)}
      />
      <LabelledInput
        id="sign-up-password"
        label={t("auth.password")}
        type="password"
        placeholder={t("auth.createPassword")}
        autoComplete="new-password"
        value={password}
        onChange={(e) => setPassword(e.target.value)}
      />
      <div id="clerk-captcha" />
      <FormError>{error}</FormError>
      <Button type="submit" className="w-full" disabled={submitting}>
        {submitting ? t("auth.creatingAccount") : t("auth.createAccount")}
      </Button>
    </form>
  );
}
