import type { ReactNode } from "react";
import { ArrowLeftIcon } from "lucide-react";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { useI18n } from "@/shell/i18n";
import { usePageNavigation } from "./navigation";

/** A page's header: a back button to `backTo`, the title and the page's own actions at the right. */
export function PageHeader({
  title,
  backTo,
  actions,
  className,
}: {
  title: ReactNode;
  backTo: string;
  actions?: ReactNode;
  className?: string;
}) {
  const { t } = useI18n();
  const { navigate } = usePageNavigation();
  return (
    <header data-slot="page-header" className={cn("flex h-14 shrink-0 items-center gap-2 px-4", className)}>
      <Button type="button" variant="ghost" size="icon" aria-label={t("common.back")} onClick={() => navigate(backTo)}>
        <ArrowLeftIcon />
      </Button>
      <h1 className="min-w-0 flex-1 truncate text-lg font-semibold">{title}</h1>
      {actions}
    </header>
  );
}
