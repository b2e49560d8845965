import { useState, type FormEvent } from "react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { authErrorMessage } from "./errors";
import { useFinishAuth } from "./finish";
import { FormError, LabelledInput } from "./form-parts";
import { useAuthSdk } from "./sdk-port";
import { firstError, resetRequestSchema, resetSchema } from "./validation";

const STRATEGY = "reset_password_email_code";
const SEND_FAILED = "Could not send reset email";
const RESET_FAILED = "Could not reset password";
const SECOND_FACTOR_NEEDED = "Two-factor authentication required. Please sign in normally.";

export function ForgotPasswordForm({ onBack }: { onBack: () => void }) {
  const { t } = useI18n();
  const sdk = useAuthSdk();
  const finish = useFinishAuth();
  const [step, setStep] = useState<"request" | "reset">("request");
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);

  const request = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    if (!sdk.isLoaded || !sdk.signIn) return;
    const invalid = firstError(resetRequestSchema, { email });
    if (invalid) {
      setError(t(invalid));
      return;
    }
    setSubmitting(true);
    try {
      await sdk.signIn.create({ strategy: STRATEGY, identifier: email });
      setStep("reset");
    } catch (e) {
      setError(authErrorMessage(e, SEND_FAILED, SEND_FAILED));
    } finally {
      setSubmitting(false);
    }
  };

  const reset = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    if (!sdk.signIn) return;
    const invalid = firstError(resetSchema, { code, password });
    if (invalid) {
      setError(t(invalid));
      return;
    }
    setSubmitting(true);
    try {
      const attempt = await sdk.signIn.attemptFirstFactor({ strategy: STRATEGY, code, password });
      if (attempt.status === "complete" && attempt.createdSessionId) await finish(attempt.createdSessionId);
      else if (attempt.status === "needs_second_factor") setError(SECOND_FACTOR_NEEDED);
    } catch (e) {
      setError(authErrorMessage(e, RESET_FAILED, RESET_FAILED));
    } finally {
      setSubmitting(false);
    }
  };

  const back = (
    <Button type="button" variant="ghost" className="w-full" onClick={onBack}>
      {t("auth.backToSignIn")}
    </Button>
  );

  if (step === "request") {
    return (
      <form onSubmit={(e) => void request(e)} className="flex flex-col gap-4">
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
          value={email}
          onChange={(e) => setEmail(e.target.value)}
        />
        <FormError>{error}</FormError>
        <Button type="submit" className="w-full" disabled={submitting}>
          {submitting ? t("auth.sendingCode") : t("auth.sendResetCode")}
        </Button>
        {back}
      </form>
    );
  }

  return (
    <form onSubmit={(e) => void reset(e)} className="flex flex-col gap-4">
      <div className="space-y-1">
        <h2 className="text-lg font-semibold">{t("auth.checkEmail")}</h2>
        <p className="text-sm text-muted-foreground">{t("auth.resetEmailSent", { email })}</p>
      </div>
      <LabelledInput
        id="reset-code"
        label={t("auth.verificationCode")}
        inputMode="numeric"
        placeholder="123456"
        autoComplete="one-time-code"
        value={code}
        onChange={(e) => setCode(e.target.value)}
      />
      <LabelledInput
        id="reset-password"
        label={t("auth.newPassword")}
        type="password"
        placeholder={t("auth.passwordHint")}
        autoComplete="new-password"
        value={password}
        onChange={(e) => setPassword(e.target.value)}
      />
      <FormError>{error}</FormError>
      <Button type="submit" className="w-full" disabled={submitting}>
        {submitting ? t("auth.resetting") : t("auth.resetPassword")}
      </Button>
      {back}
    </form>
  );
}
