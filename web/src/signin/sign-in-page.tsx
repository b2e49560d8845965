import { useI18n } from "@/shell/i18n";
import { AuthPage } from "./auth-page";
import { SignInForm } from "./sign-in-form";

export function SignInPage() {
  const { t } = useI18n();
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
