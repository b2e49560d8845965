import { useState } from "react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { useAuthForm } from "./auth-form";
import { authErrorMessage } from "./errors";
import { useFinishAuth } from "./finish";
import { FormError, LabelledInput } from "./form-parts";
import { OtpVerification } from "./otp-verification";
import { useAuthSdk } from "./sdk-port";
import { signUpSchema } from "./validation";

export function SignUpForm() {
  const { t } = useI18n();
  const sdk = useAuthSdk();
  const finish = useFinishAuth();
  const [step, setStep] = useState<"form" | "verifying">("form");
  const { values, field, error, setError, submitting, submit } = useAuthForm({
    form: "sign-up",
    empty: { firstName: "", lastName: "", email: "", password: "" },
    early: !sdk.isLoaded,
    schema: signUpSchema,
    failure: (e) => authErrorMessage(e, t("common.somethingWentWrong"), t("auth.unexpectedError")),
    action: async ({ firstName, lastName, email, password }) => {
      const signUp = sdk.signUp;
      if (!signUp) return;
      await signUp.create({ firstName, lastName, emailAddress: email, password });
      await signUp.prepareEmailAddressVerification({ strategy: "email_code" });
      setStep("verifying");
    },
  });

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
    return <OtpVerification email={values.email} onVerify={verify} onResend={resend} error={error} />;
  }

  return (
    <form onSubmit={(e) => void submit(e)} className="flex flex-col gap-4">
      <div className="grid grid-cols-2 gap-3">
        <LabelledInput
          id="sign-up-first-name"
          label={t("auth.firstName")}
          placeholder="John"
          autoComplete="given-name"
          {...field("firstName")}
        />
        <LabelledInput
          id="sign-up-last-name"
          label={t("auth.lastName")}
          placeholder="Doe"
          autoComplete="family-name"
          {...field("lastName")}
        />
      </div>
      <LabelledInput
        id="sign-up-email"
        label={t("auth.email")}
        type="email"
        placeholder="you@example.com"
        autoComplete="email"
        {...field("email")}
      />
      <LabelledInput
        id="sign-up-password"
        label={t("auth.password")}
        type="password"
        placeholder={t("auth.createPassword")}
        autoComplete="new-password"
        {...field("password")}
      />
      <div id="clerk-captcha" />
      <FormError>{error}</FormError>
      <Button type="submit" className="w-full" disabled={submitting}>
        {submitting ? t("auth.creatingAccount") : t("auth.createAccount")}
      </Button>
    </form>
  );
}
