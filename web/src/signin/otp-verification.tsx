import { useEffect, useState } from "react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { InputOTP, InputOTPGroup, InputOTPSlot } from "@/shell/ui/input-otp";
import { OTP_CODE_LENGTH, OTP_RESEND_SECONDS } from "./constants";

export interface OtpVerificationProps {
  email: string;
  onVerify: (code: string) => Promise<void>;
  onResend: () => Promise<void>;
  error?: string | null;
}

/** The six-slot code view: verifies once every slot is filled; resend after a countdown. */
export function OtpVerification({ email, onVerify, onResend, error }: OtpVerificationProps) {
  const { t } = useI18n();
  const [code, setCode] = useState("");
  const [verifying, setVerifying] = useState(false);
  const [resending, setResending] = useState(false);
  const [countdown, setCountdown] = useState(OTP_RESEND_SECONDS);

  useEffect(() => {
    if (countdown <= 0) return;
    const timer = setTimeout(() => setCountdown((s) => s - 1), 1000);
    return () => clearTimeout(timer);
  }, [countdown]);

  const change = async (value: string) => {
    setCode(value);
    if (value.length !== OTP_CODE_LENGTH) return;
    setVerifying(true);
    try {
      await onVerify(value);
    } finally {
      setVerifying(false);
    }
  };

  const resend = async () => {
    setResending(true);
    try {
      await onResend();
      setCountdown(OTP_RESEND_SECONDS);
      setCode("");
    } catch {
      // The caller shows what went wrong; the countdown and the code stay.
    } finally {
      setResending(false);
    }
  };

  const resendLabel = countdown > 0 ? t("auth.resendIn", { seconds: countdown }) : resending ? t("auth.resending") : t("auth.resendCode");

  return (
    <div data-slot="otp-verification" className="flex flex-col items-center gap-4 text-center">
      <div className="space-y-1">
        <h2 className="text-lg font-semibold">{t("auth.checkEmail")}</h2>
        <p className="text-sm text-muted-foreground">{t("auth.verificationSent", { email })}</p>
      </div>
      <InputOTP
        maxLength={OTP_CODE_LENGTH}
        value={code}
        onChange={(value) => void change(value)}
        disabled={verifying}
        autoFocus
        aria-label={t("auth.verificationCode")}
      >
        <InputOTPGroup>
          {Array.from({ length: OTP_CODE_LENGTH }, (_, i) => (
            <InputOTPSlot key={i} index={i} />
          ))}
        </InputOTPGroup>
      </InputOTP>
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
      {verifying && <p className="text-sm text-muted-foreground">{t("auth.verifying")}</p>}
      <Button type="button" variant="link" size="sm" disabled={countdown > 0 || resending} onClick={() => void resend()}>
        {resendLabel}
      </Button>
    </div>
  );
}
