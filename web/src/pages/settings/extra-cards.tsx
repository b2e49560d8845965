// The settings cards whose values live only while the screen is shown: the allowed folders list,
// the notification switches and the capability tips.
import { useState } from "react";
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
import { useI18n, type TranslationKey } from "@/shell/i18n";
import { Badge } from "@/shell/ui/badge";
import { Button } from "@/shell/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/shell/ui/card";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/shell/ui/dialog";
import { Switch } from "@/shell/ui/switch";

export const INITIAL_FOLDERS = ["~/Documents/Ulmio", "~/Downloads", "~/Desktop"];

export function AllowedFoldersCard() {
  const { t } = useI18n();
  const [folders, setFolders] = useState(INITIAL_FOLDERS);
  const [editing, setEditing] = useState<number | null>(null);
  const [draft, setDraft] = useState("");

  const startEdit = (index: number, text: string) => {
    setEditing(index);
    setDraft(text);
  };
  const commit = () => {
    if (editing === null) return;
    const text = draft.trim();
    if (text !== "") setFolders((list) => list.map((f, i) => (i === editing ? text : f)));
    setEditing(null);
  };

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
          <div key={index} className="flex items-center gap-2">
            <Folder className="size-4" aria-hidden />
            {editing === index ? (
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
            ) : (
              <span className="flex-1 truncate font-mono text-sm">{folder}</span>
            )}
            <Button size="icon-sm" variant="ghost" aria-label={t("common.edit")} onClick={() => startEdit(index, folder)}>
              <Pencil aria-hidden />
            </Button>
            <Button
              size="icon-sm"
              variant="ghost"
              aria-label={t("common.remove")}
              onClick={() => {
                setEditing(null);
                setFolders((list) => list.filter((_, i) => i !== index));
              }}
            >
              <X aria-hidden />
            </Button>
          </div>
        ))}
        <Button
          variant="ghost"
          className="justify-start"
          onClick={() => {
            setFolders((list) => [...list, "~/new-folder"]);
            startEdit(folders.length, "~/new-folder");
          }}
        >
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
