import { useI18n } from "@/shell/i18n";

/** The start-up error screen; its button reloads the page, which starts everything again. */
export function InitErrorScreen() {
  const { t } = useI18n();
  return (
    <div data-slot="init-error-screen" className="fixed inset-0 flex items-center justify-center bg-background p-6">
      <div className="flex max-w-md flex-col items-center gap-3 text-center">
        <h1 className="text-lg font-semibold text-destructive">{t("errors.initializeTitle")}</h1>
        <p className="text-sm text-muted-foreground">{t("errors.initializeDescription")}</p>
        <button
          type="button"
          onClick={() => window.location.reload()}
          className="mt-2 rounded-full bg-primary px-5 py-2 text-sm font-medium text-primary-foreground hover:bg-primary/80"
        >
          {t("common.retry")}
        </button>
      </div>
    </div>
  );
}
