// The settings cards beside the main ones: the allowed folders (the agent's folder grants), the
// notification switches (kept only while the screen is shown) and the capability tips.
import { useEffect, useState } from "react";
import {
  Blocks,
  ChevronRight,
  Cpu,
  FileText,
  Folder,
  Globe,
  Keyboard,
  LayoutGrid,
  Lock,
  MessageSquare,
  Mic,
  MonitorSmartphone,
  Pencil,
  Plus,
  X,
  type LucideIcon,
} from "lucide-react";
import { grantFolderForUser, loadPersistedFolders, revokeFolderGrant, subscribeFolderGrants } from "@/bridge";
import { useI18n, type TranslationKey } from "@/shell/i18n";
import { toast } from "@/shell/toaster";
import { Badge } from "@/shell/ui/badge";
import { Button } from "@/shell/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/shell/ui/card";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/shell/ui/dialog";
import { Switch } from "@/shell/ui/switch";
import { failureText } from "@/shell/failure-text";

/** The signed-in user's folder grants, the same ones the agent uses, kept current. */
function useFolderGrants(): string[] {
  const [folders, setFolders] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    const load = () =>
      loadPersistedFolders().then(
        (list) => live && setFolders(list),
        () => live && setFolders([]),
      );
    void load();
    const stop = subscribeFolderGrants(() => void load());
    return () => {
      live = false;
      stop();
    };
  }, []);
  return folders;
}

export const NEW_FOLDER = "~/new-folder";

export function AllowedFoldersCard() {
  const { t } = useI18n();
  const folders = useFolderGrants();
  // The row being edited: an index into the list, or "new" for a folder being added.
  const [editing, setEditing] = useState<number | "new" | null>(null);
  const [draft, setDraft] = useState("");

  const startEdit = (index: number | "new", text: string) => {
    setEditing(index);
    setDraft(text);
  };
  const commit = () => {
    if (editing === null) return;
    const text = draft.trim();
    const previous = editing === "new" ? null : folders[editing];
    setEditing(null);
    if (text === "" || text === previous) return;
    // Granting the new folder comes first, so a refused edit keeps the old grant.
    void grantFolderForUser(text)
      .then(async (granted) => {
        if (previous !== null && previous !== undefined && previous !== granted) await revokeFolderGrant(previous);
      })
      .catch((failure: unknown) => toast.error(failureText(failure)));
  };
  const remove = (folder: string) => {
    setEditing(null);
    void revokeFolderGrant(folder).catch((failure: unknown) => toast.error(failureText(failure)));
  };
  const field = (
    <input
      autoFocus
      className="flex-1 rounded border bg-transparent px-2 py-1 font-mono text-sm"
      value={draft}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") commit();
        if (e.key === "Escape") setEditing(null);
      }}
    />
  );

  return (
    <Card>
      <CardHeader className="flex flex-row items-center justify-between">
        <CardTitle>{t("settings.allowedFolders")}</CardTitle>
        <Badge variant="secondary">
          <Lock className="size-3" aria-hidden />
          {t("settings.local")}
        </Badge>
      </CardHeader>
      <CardContent className="flex flex-col gap-2">
        <p className="text-sm text-muted-foreground">{t("settings.allowedFoldersDescription")}</p>
        {folders.map((folder, index) => (
          <div key={folder} data-slot="allowed-folder" className="flex items-center gap-2">
            <Folder className="size-4" aria-hidden />
            {editing === index ? field : <span className="flex-1 truncate font-mono text-sm">{folder}</span>}
            <Button size="icon-sm" variant="ghost" aria-label={t("common.edit")} onClick={() => startEdit(index, folder)}>
              <Pencil aria-hidden />
            </Button>
            <Button size="icon-sm" variant="ghost" aria-label={t("common.remove")} onClick={() => remove(folder)}>
              <X aria-hidden />
            </Button>
          </div>
        ))}
        {editing === "new" && (
          <div className="flex items-center gap-2">
            <Folder className="size-4" aria-hidden />
            {field}
          </div>
        )}
        <Button variant="ghost" className="justify-start" onClick={() => startEdit("new", NEW_FOLDER)}>
          <Plus aria-hidden />
          {t("settings.addFolder")}
        </Button>
      </CardContent>
    </Card>
  );
}

export function NotificationsCard() {
  const { t } = useI18n();
  const [push, setPush] = useState(true);
  const [briefing, setBriefing] = useState(false);
  const rows: Array<[TranslationKey, TranslationKey, boolean, (v: boolean) => void]> = [
    ["settings.pushNotifications", "settings.pushNotificationsDescription", push, setPush],
    ["settings.dailyBriefing", "settings.dailyBriefingDescription", briefing, setBriefing],
  ];
  return (
    <Card>
      <CardHeader>
        <CardTitle>{t("settings.notifications")}</CardTitle>
      </CardHeader>
      <CardContent className="divide-y divide-border">
        {rows.map(([title, description, value, set]) => (
          <div key={title} className="flex items-center justify-between py-3">
            <div>
              <div className="text-sm font-medium">{t(title)}</div>
              <div className="text-xs text-muted-foreground">{t(description)}</div>
            </div>
            <Switch checked={value} onCheckedChange={set} aria-label={t(title)} />
          </div>
        ))}
      </CardContent>
    </Card>
  );
}

const TIPS: ReadonlyArray<{ id: string; icon: LucideIcon }> = [
  { id: "Voice", icon: Mic },
  { id: "Chat", icon: MessageSquare },
  { id: "Screen", icon: MonitorSmartphone },
  { id: "Os", icon: Cpu },
  { id: "Files", icon: FileText },
  { id: "Type", icon: Keyboard },
  { id: "Browse", icon: Globe },
  { id: "Apps", icon: LayoutGrid },
  { id: "Integrations", icon: Blocks },
];

export function CapabilitiesRow() {
  const { t } = useI18n();
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="flex w-full items-center justify-between py-3 text-left" onClick={() => setOpen(true)}>
        <div>
          <div className="text-sm font-medium">{t("settings.capabilities")}</div>
          <div className="text-xs text-muted-foreground">{t("settings.capabilitiesDescription")}</div>
        </div>
        <ChevronRight className="size-4" aria-hidden />
      </button>
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent className="max-h-[80vh] overflow-y-auto">
          <DialogHeader className="flex flex-row items-center gap-3">
            <img src="/ulmio-pet-1.png" alt="" aria-hidden className="size-10" />
            <div>
              <DialogTitle>{t("settings.capabilities")}</DialogTitle>
              <DialogDescription>{t("settings.assistantForEverything")}</DialogDescription>
            </div>
          </DialogHeader>
          <ul className="flex flex-col gap-3">
            {TIPS.map(({ id, icon: Icon }) => (
              <li key={id} className="flex items-start gap-3">
                <Icon className="mt-0.5 size-4 shrink-0 text-primary" aria-hidden />
                <div>
                  <div className="text-sm font-medium">{t(`settings.tip${id}` as TranslationKey)}</div>
                  <div className="text-xs text-muted-foreground">{t(`settings.tip${id}Description` as TranslationKey)}</div>
                </div>
              </li>
            ))}
          </ul>
        </DialogContent>
      </Dialog>
    </>
  );
}
