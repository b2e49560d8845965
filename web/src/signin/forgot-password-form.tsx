import { useState } from "react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { useAuthForm } from "./auth-form";
import { authErrorMessage } from "./errors";
import { useFinishAuth } from "./finish";
import { FormError, LabelledInput } from "./form-parts";
import { useAuthSdk } from "./sdk-port";
import { resetRequestSchema, resetSchema } from "./validation";

const STRATEGY = "reset_password_email_code";
const SEND_FAILED = "Could not send reset email";
const RESET_FAILED = "Could not reset password";
const SECOND_FACTOR_NEEDED = "Two-factor authentication required. Please sign in normally.";

export function ForgotPasswordForm({ onBack }: { onBack: () => void }) {
  const { t } = useI18n();
  const sdk = useAuthSdk();
  const finish = useFinishAuth();
  const [step, setStep] = useState<"request" | "reset">("request");
  const early = !sdk.isLoaded;
  const request = useAuthForm({
    form: "reset-request",
    empty: { email: "" },
    early,
    schema: resetRequestSchema,
    failure: (e) => authErrorMessage(e, SEND_FAILED, SEND_FAILED),
    action: async ({ email }) => {
      if (!sdk.signIn) return;
      await sdk.signIn.create({ strategy: STRATEGY, identifier: email });
      setStep("reset");
    },
  });
  const reset = useAuthForm({
    form: "reset",
    empty: { code: "", password: "" },
    early,
    schema: resetSchema,
    failure: (e) => authErrorMessage(e, RESET_FAILED, RESET_FAILED),
    action: async ({ code, password }) => {
      if (!sdk.signIn) return;
      const attempt = await sdk.signIn.attemptFirstFactor({ strategy: STRATEGY, code, password });
      if (attempt.status === "complete" && attempt.createdSessionId) await finish(attempt.createdSessionId);
      else if (attempt.status === "needs_second_factor") reset.setError(SECOND_FACTOR_NEEDED);
    },
  });

  const back = (
    <Button type="button" variant="ghost" className="w-full" onClick={onBack}>
      {t("auth.backToSignIn")}
    </Button>
  );

  if (step === "request") {
    return (
      <form onSubmit={(e) => void request.submit(e)} className="flex flex-col gap-4">
        <div className="space-y-1">
          <h2 className="text-lg font-semibold">{t("auth.resetPassword")}</h2>
          <p className="text-sm text-muted-foreground">{t("auth.resetDescription")}</p>
        </div>
        <LabelledInput
          id="reset-email"
          label={t("auth.email")}
          type="email"
          placeholder="you@example.com"
          autoComplete="email"
          {...request.field("email")}
        />
        <FormError>{request.error}</FormError>
        <Button type="submit" className="w-full" disabled={request.submitting}>
          {request.submitting ? t("auth.sendingCode") : t("auth.sendResetCode")}
        </Button>
        {back}
      </form>
    );
  }

  return (
    <form onSubmit={(e) => void reset.submit(e)} className="flex flex-col gap-4">
      <div className="space-y-1">
        <h2 className="text-lg font-semibold">{t("auth.checkEmail")}</h2>
        <p className="text-sm text-muted-foreground">{t("auth.resetEmailSent", { email: request.values.email })}</p>
      </div>
      <LabelledInput
        id="reset-code"
        label={t("auth.verificationCode")}
        inputMode="numeric"
        placeholder="123456"
        autoComplete="one-time-code"
        {...reset.field("code")}
      />
      <LabelledInput
        id="reset-password"
        label={t("auth.newPassword")}
        type="password"
        placeholder={t("auth.passwordHint")}
        autoComplete="new-password"
        {...reset.field("password")}
      />
      <FormError>{reset.error}</FormError>
      <Button type="submit" className="w-full" disabled={reset.submitting}>
        {reset.submitting ? t("auth.resetting") : t("auth.resetPassword")}
      </Button>
      {back}
    </form>
  );
}
