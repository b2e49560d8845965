import { useState, type FormEvent } from "react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { FieldGroup } from "@/shell/ui/field";
import { Input } from "@/shell/ui/input";
import { handedStep, keepStep, useAuthForm } from "./auth-form";
import { authErrorMessage } from "./errors";
import { useFinishAuth } from "./finish";
import { FormError, LabelledInput } from "./form-parts";
import { ForgotPasswordForm } from "./forgot-password-form";
import { OtpVerification } from "./otp-verification";
import { useAuthSdk, type SecondFactor } from "./sdk-port";
import { signInSchema } from "./validation";

type Step = "form" | "forgot" | "second_factor";

export const SECOND_FACTOR_PREFERENCE = ["totp", "phone_code", "email_code", "backup_code"] as const;

/** The most preferred second factor that the sign-in supports, if any. */
export function chooseSecondFactor(factors: SecondFactor[] | null | undefined): SecondFactor | null {
  for (const strategy of SECOND_FACTOR_PREFERENCE) {
    const factor = factors?.find((f) => f.strategy === strategy);
    if (factor) return factor;
  }
  return null;
}

/** Sends the code of an e-mail or text-message factor; the other factors need nothing sent. */
function prepareParams(factor: SecondFactor): Record<string, unknown> | null {
  if (factor.strategy === "email_code") return { strategy: "email_code", emailAddressId: factor.emailAddressId };
  if (factor.strategy === "phone_code") return { strategy: "phone_code", phoneNumberId: factor.phoneNumberId };
  return null;
}

export function SignInForm() {
  const { t } = useI18n();
  const sdk = useAuthSdk();
  const finish = useFinishAuth();
  // A reset opened on the early screen stays open when the full form takes over.
  const [step, showStep] = useState<Step>(() => (handedStep("sign-in") === "forgot" ? "forgot" : "form"));
  const setStep = (next: Step) => {
    if (!sdk.isLoaded) keepStep("sign-in", next);
    showStep(next);
  };
  const [factor, setFactor] = useState<SecondFactor | null>(null);
  const [backupCode, setBackupCode] = useState("");
  const failureText = (e: unknown) => authErrorMessage(e, t("common.somethingWentWrong"), t("auth.unexpectedError"));
  const { values, field, error, setError, submitting, setSubmitting, submit } = useAuthForm({
    form: "sign-in",
    empty: { email: "", password: "" },
    early: !sdk.isLoaded,
    schema: signInSchema,
    failure: failureText,
    action: async ({ email, password }) => {
      const signIn = sdk.signIn;
      if (!signIn) return;
      const attempt = await signIn.create({ strategy: "password", identifier: email, password });
      if (attempt.status === "complete") {
        if (attempt.createdSessionId) await finish(attempt.createdSessionId);
      } else if (attempt.status === "needs_second_factor") {
        const chosen = chooseSecondFactor(attempt.supportedSecondFactors);
        if (!chosen) {
          setError(t("common.somethingWentWrong"));
        } else {
          const params = prepareParams(chosen);
          if (params) await signIn.prepareSecondFactor(params);
          setFactor(chosen);
          setStep("second_factor");
        }
      } else {
        setError(t("common.somethingWentWrong"));
      }
    },
  });
  const { email } = values;

  const fail = (e: unknown) => setError(failureText(e));

  const verify = async (code: string) => {
    setError(null);
    if (!sdk.signIn || !factor) return;
    try {
      const attempt = await sdk.signIn.attemptSecondFactor({ strategy: factor.strategy, code });
      if (attempt.status === "complete" && attempt.createdSessionId) await finish(attempt.createdSessionId);
      else if (attempt.status !== "complete") setError(t("common.somethingWentWrong"));
    } catch (e) {
      fail(e);
    }
  };

  const resend = async () => {
    const params = factor && prepareParams(factor);
    if (!sdk.signIn || !params) return;
    // A failed resend is not shown; the code view keeps its countdown and the user tries again.
    await sdk.signIn.prepareSecondFactor(params);
  };

  if (step === "forgot") {
    return <ForgotPasswordForm onBack={() => setStep("form")} />;
  }

  if (step === "second_factor" && factor) {
    if (factor.strategy === "backup_code") {
      // A backup code is longer than six characters and may hold letters and dashes: it goes
      // in a plain text field rather than the six-slot view.
      const submitBackupCode = async (event: FormEvent) => {
        event.preventDefault();
        setSubmitting(true);
        try {
          await verify(backupCode.trim());
        } finally {
          setSubmitting(false);
        }
      };
      return (
        <form onSubmit={(e) => void submitBackupCode(e)} className="flex flex-col gap-4">
          <LabelledInput
            id="sign-in-backup-code"
            label={t("auth.verificationCode")}
            autoComplete="one-time-code"
            value={backupCode}
            onChange={(e) => setBackupCode(e.target.value)}
          />
          <FormError>{error}</FormError>
          <Button type="submit" className="w-full" disabled={submitting || backupCode.trim() === ""}>
            {submitting ? t("auth.verifying") : t("auth.signIn")}
          </Button>
        </form>
      );
    }
    return <OtpVerification email={email} onVerify={verify} onResend={resend} error={error} />;
  }

  return (
    <form onSubmit={(e) => void submit(e)} className="flex flex-col gap-4">
      <FieldGroup className="gap-4">
        <LabelledInput
          id="sign-in-email"
          label={t("auth.email")}
          type="email"
          placeholder="you@example.com"
          autoComplete="email"
          {...field("email")}
        />
        <div className="flex flex-col gap-2">
          <div className="flex items-center justify-between">
            <label htmlFor="sign-in-password" className="text-sm font-medium">
              {t("auth.password")}
            </label>
            <Button
              type="button"
              variant="link"
              size="xs"
              className="px-0"
              onClick={() => {
                setError(null);
                setStep("forgot");
              }}
            >
              {t("auth.forgotPassword")}
            </Button>
          </div>
          <Input
            id="sign-in-password"
            type="password"
            required
            placeholder={t("auth.enterPassword")}
            autoComplete="current-password"
            {...field("password")}
          />
        </div>
      </FieldGroup>
      <FormError>{error}</FormError>
      <Button type="submit" className="w-full" disabled={submitting}>
        {submitting ? t("auth.signingIn") : t("auth.signIn")}
      </Button>
    </form>
  );
}
