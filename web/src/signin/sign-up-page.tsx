import { useI18n } from "@/shell/i18n";
import { AuthPage } from "./auth-page";
import { SignUpForm } from "./sign-up-form";

export function SignUpPage() {
  const { t } = useI18n();
  return (
    <AuthPage
      title={t("auth.createAccount")}
      subtitle={t("auth.signUpSubtitle")}
      prompt={t("auth.haveAccount")}
      linkTo="/sign-in"
      linkLabel={t("auth.signIn")}
    >
      <SignUpForm />
    </AuthPage>
  );
}
