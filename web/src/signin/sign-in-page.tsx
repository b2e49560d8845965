import { useEffect } from "react";
import { useI18n } from "@/shell/i18n";
import { AuthPage } from "./auth-page";
import { SignInForm } from "./sign-in-form";

/** Set in the first frame after the sign-in form mounted; the start-up benchmark reads it. */
export const SIGN_IN_FORM_MARK = "ulmio:sign-in-form";

export function SignInPage() {
  const { t } = useI18n();
  useEffect(() => {
    const frame = requestAnimationFrame(() => performance.mark(SIGN_IN_FORM_MARK));
    return () => cancelAnimationFrame(frame);
  }, []);
  return (
    <AuthPage
      title={t("auth.welcomeBack")}
      subtitle={t("auth.signInSubtitle")}
      prompt={t("auth.noAccount")}
      linkTo="/sign-up"
      linkLabel={t("auth.signUp")}
    >
      <SignInForm />
    </AuthPage>
  );
}
