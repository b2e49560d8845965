import { useEffect } from "react";
import { XIcon } from "lucide-react";
import { cn } from "@/shell/ui/cn";
import { isPageToasterConnected, useFallbackToasts } from "./notify";

/** Shows the pages' toasts while no application toaster is connected. */
export function PageToastOutlet() {
  const toasts = useFallbackToasts((state) => state.toasts);
  const dismiss = useFallbackToasts((state) => state.dismiss);
  useEffect(() => {
    if (toasts.length === 0) return;
    const timer = window.setTimeout(() => dismiss(toasts[0].id), 6000);
    return () => window.clearTimeout(timer);
  }, [toasts, dismiss]);
  if (isPageToasterConnected() || toasts.length === 0) return null;
  return (
    <ol data-slot="page-toasts" className="fixed right-4 bottom-4 z-[100] flex w-80 flex-col gap-2">
      {toasts.map((toast) => (
        <li
          key={toast.id}
          role={toast.kind === "error" ? "alert" : "status"}
          data-kind={toast.kind}
          className={cn(
            "flex items-start gap-2 rounded-2xl border bg-popover p-3 text-sm text-popover-foreground shadow-lg",
            toast.kind === "error" && "border-destructive/40",
          )}
        >
          <div className="min-w-0 flex-1">
            <p className="font-medium">{toast.title}</p>
            {toast.description && <p className="text-muted-foreground">{toast.description}</p>}
          </div>
          <button type="button" aria-label="Dismiss" className="opacity-60 hover:opacity-100" onClick={() => dismiss(toast.id)}>
            <XIcon className="size-4" />
          </button>
        </li>
      ))}
    </ol>
  );
}
