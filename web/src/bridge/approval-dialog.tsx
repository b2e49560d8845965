import { useEffect, useState } from "react";
import { useI18n } from "@/shell/i18n";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "@/shell/ui/alert-dialog";
import { useApprovalStore } from "./approvals";

const ACTION_LABELS: Record<string, string> = {
  "fs:write": "Write File",
  "clipboard:read": "Read Clipboard",
  "clipboard:write": "Write Clipboard",
  "browser:confirm": "Browser Action",
  "browser:ask_user": "Browser Assistance",
  "computer:confirm": "Computer Control",
  "computer:ask_user": "Computer Control",
  "agent:confirm": "Connected Service Action",
  "fs:grantAccess": "Access a Folder",
  "fs:writePdf": "Write PDF File",
  "os:closeApp": "Close Application",
  "os:typeText": "Type Text",
};

/** The action in the user's words; a method id, which the user never sees, is the last resort. */
export function approvalActionLabel(method: string, description = ""): string {
  if (Object.hasOwn(ACTION_LABELS, method)) return ACTION_LABELS[method];
  return description.trim() !== "" ? description.trim() : method;
}

const IDLE_SECONDS = 30;

/** Seconds left of the shown question; it only informs, the queue's own timer denies. */
function useCountdown(id: string | undefined, timeoutMs: number | undefined, round: number): number {
  const [seconds, setSeconds] = useState(IDLE_SECONDS);
  useEffect(() => {
    if (id === undefined || timeoutMs === undefined) {
      setSeconds(IDLE_SECONDS);
      return;
    }
    setSeconds(Math.ceil(timeoutMs / 1000));
    const tick = setInterval(() => setSeconds((s) => Math.max(0, s - 1)), 1000);
    return () => clearInterval(tick);
  }, [id, timeoutMs, round]);
  return seconds;
}

/** The modal for the shown approval question; nothing while none is shown. */
export function ApprovalDialog() {
  const { t } = useI18n();
  const pending = useApprovalStore((s) => s.pending);
  const approve = useApprovalStore((s) => s.approve);
  const deny = useApprovalStore((s) => s.deny);
  const extend = useApprovalStore((s) => s.extend);
  const seconds = useCountdown(pending?.id, pending?.timeoutMs, pending?.extensions ?? 0);
  if (!pending) return null;
  const asksToAct = pending.method.endsWith(":ask_user");
  return (
    <AlertDialog
      open
      onOpenChange={(open) => {
        if (!open) deny();
      }}
    >
      <AlertDialogContent
        data-slot="approval-dialog"
        data-method={pending.method}
        // Any key or pointer press in the dialog gives the reader the full time again.
        onKeyDown={extend}
        onPointerDown={extend}
      >
        <AlertDialogHeader>
          <AlertDialogTitle>{t("agent.wantsTo", { action: approvalActionLabel(pending.method, pending.description) })}</AlertDialogTitle>
          <AlertDialogDescription>{pending.description}</AlertDialogDescription>
        </AlertDialogHeader>
        <pre
          data-slot="approval-detail"
          className="max-h-40 overflow-y-auto rounded-md bg-muted p-3 font-mono text-xs break-all whitespace-pre-wrap"
        >
          {pending.detail}
        </pre>
        <p data-slot="approval-countdown" className="text-xs text-muted-foreground">
          {t("agent.autoDeny", { seconds })}
        </p>
        <AlertDialogFooter>
          <AlertDialogCancel onClick={deny}>{asksToAct ? t("common.cancel") : t("agent.deny")}</AlertDialogCancel>
          <AlertDialogAction onClick={approve}>{asksToAct ? t("common.continue") : t("agent.allow")}</AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
