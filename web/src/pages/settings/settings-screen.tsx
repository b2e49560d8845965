import { useEffect, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { motion } from "motion/react";
import { ExternalLink, Globe, Monitor, Moon, Sun, Trash2, TriangleAlert } from "lucide-react";
import { toast } from "@/shell/toaster";
import { useTheme, type Theme } from "@/shell/theme";
import { useCompanionPreferencesStore } from "@/companion";
import { AnswerStyleOptions, sessionLanguageLabel, usePreferencesStore, VoiceOptions } from "@/pages/preferences";
import { getVersion } from "@/shell/api/app";
import { isShell } from "@/shell/api/core";
import { openUrl } from "@/shell/api/opener";
import { LOCALE_OPTIONS, countedNoun, formatCount, useI18n, type TranslationKey } from "@/shell/i18n";
import { Badge } from "@/shell/ui/badge";
import { Button } from "@/shell/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/shell/ui/card";
import { cn } from "@/shell/ui/cn";
import { keepOffBrowserAnimations } from "@/shell/ui/motion";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/shell/ui/select";
import { Slider } from "@/shell/ui/slider";
import { Switch } from "@/shell/ui/switch";
import { ToggleGroup, ToggleGroupItem } from "@/shell/ui/toggle-group";
import { AllowedFoldersCard, CapabilitiesRow, NotificationsCard } from "./extra-cards";
import { SessionLanguageSelect } from "@/pages/preferences/session-language-select";
import { ModuleRows, ModuleStorageKeys, useModuleCounts, type ModuleKey } from "./modules";

const THEMES: ReadonlyArray<{ value: Theme; label: TranslationKey; icon: typeof Sun }> = [
  { value: "light", label: "settings.light", icon: Sun },
  { value: "dark", label: "settings.dark", icon: Moon },
  { value: "system", label: "settings.system", icon: Monitor },
];

export const RELOAD_DELAY_MS = 600;

/** Where the privacy policy is published; the row opens it in the default browser. */
export const PRIVACY_POLICY_URL: string = import.meta.env.VITE_ULMIO_PRIVACY_POLICY_URL ?? "https://ulmio.app/privacy";

/** The companion's sprite, which is also the application's icon. */
export const APP_ICON = "/ulmio-pet-1.png";

const CARD_SPRING = { type: "spring", stiffness: 340, damping: 32 } as const;
const CARD_STAGGER_S = 0.04;

/** One card rising into place, a little after the one before it. */
function Reveal({ order, children }: { order: number; children: ReactNode }) {
  return (
    <motion.div
      initial={{ opacity: 0, y: 12 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ ...CARD_SPRING, delay: order * CARD_STAGGER_S }}
      onUpdate={keepOffBrowserAnimations}
    >
      {children}
    </motion.div>
  );
}

/** A small picture of the look: light, dark, or both halves for following the system. */
function ThemePreview({ value }: { value: Theme }) {
  const pane = (dark: boolean) => (
    <div className={cn("flex flex-1 flex-col gap-1 p-1.5", dark ? "bg-neutral-900" : "bg-white")}>
      <div className={cn("h-1 w-3/4 rounded-full", dark ? "bg-neutral-600" : "bg-neutral-300")} />
      <div className={cn("h-1 w-1/2 rounded-full", dark ? "bg-neutral-700" : "bg-neutral-200")} />
    </div>
  );
  return (
    <div aria-hidden className="flex h-10 w-full overflow-hidden rounded-md border border-border">
      {value === "system" ? (
        <>
          {pane(false)}
          {pane(true)}
        </>
      ) : (
        pane(value === "dark")
      )}
    </div>
  );
}

/** "1.00× — natural": the rate with two decimals and a word for its pace. */
export function speechRateDescription(rate: number, t: (key: TranslationKey) => string): string {
  const word = rate < 0.85 ? t("settings.slower") : rate > 1.15 ? t("settings.faster") : t("settings.natural");
  return `${rate.toFixed(2)}× — ${word}`;
}

function Row({ title, description, children }: { title: ReactNode; description?: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4 py-3">
      <div className="min-w-0">
        <div className="text-sm font-medium">{title}</div>
        {description !== undefined && <div className="text-xs text-muted-foreground">{description}</div>}
      </div>
      {children}
    </div>
  );
}

function SettingsCard({
  title,
  badge,
  children,
  className,
}: {
  title: ReactNode;
  badge?: ReactNode;
  children: ReactNode;
  className?: string;
}) {
  return (
    <Card className={className}>
      <CardHeader className="flex flex-row items-center justify-between">
        <CardTitle>{title}</CardTitle>
        {badge}
      </CardHeader>
      <CardContent className="divide-y divide-border">{children}</CardContent>
    </Card>
  );
}

function PrivacyPolicyRow() {
  const { t } = useI18n();
  // Nothing on this screen reports an error: a refused or failed open leaves the screen as it was.
  const open = () => void openUrl(PRIVACY_POLICY_URL).catch(() => {});
  return (
    <button type="button" className="w-full text-left" onClick={open}>
      <Row title={t("settings.privacyPolicy")} description={t("settings.privacyDescription")}>
        <ExternalLink className="size-4 text-muted-foreground" aria-hidden data-slot="outward-link" />
      </Row>
    </button>
  );
}

/** The settings page at "/settings". */
export function SettingsScreen() {
  const { t, locale, setLocale } = useI18n();
  const { theme, setTheme } = useTheme();
  const navigate = useNavigate();
  const companionEnabled = useCompanionPreferencesStore((s) => s.enabled);
  const setCompanionEnabled = useCompanionPreferencesStore((s) => s.setEnabled);
  const prefs = usePreferencesStore();
  const [clearing, setClearing] = useState<ModuleKey | null>(null);
  const [version, setVersion] = useState<string | null>(null);
  const counts = useModuleCounts();
  const total = Object.values(counts).reduce((a, b) => a + b, 0);

  useEffect(() => {
    if (!isShell()) return;
    let live = true;
    getVersion()
      .then((v) => live && setVersion(v))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  const reloadSoon = () => setTimeout(() => window.location.reload(), RELOAD_DELAY_MS);

  const clearModule = (key: ModuleKey) => {
    const row = ModuleRows.find((r) => r.key === key)!;
    const label = t(row.label);
    if (counts[key] === 0) {
      toast.info(t("settings.noDataToClear", { module: label.toLowerCase() }));
      return;
    }
    if (
      !window.confirm(t("settings.clearConfirm", { count: counts[key], unit: countedNoun(locale, counts[key], row.unit), module: label }))
    )
      return;
    setClearing(key);
    localStorage.removeItem(ModuleStorageKeys[key]);
    toast.success(t("settings.dataCleared", { module: label }));
    reloadSoon();
  };

  const resetAll = () => {
    if (!window.confirm(t("settings.resetConfirm"))) return;
    for (const key of ["notes", "tasks", "health", "finance"] as const) localStorage.removeItem(ModuleStorageKeys[key]);
    toast.success(t("settings.allDataReset"));
    reloadSoon();
  };

  const chooseLocale = (code: string) => {
    setLocale(code);
    const option = LOCALE_OPTIONS.find((o) => o.code === code);
    toast.success(t("locale.languageChanged", { language: option?.nativeName ?? code }));
  };

  return (
    <div data-slot="settings" className="mx-auto flex max-w-2xl flex-col gap-4 px-6 pt-16 pb-10">
      <header>
        <h1 className="text-2xl font-semibold">{t("settings.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("settings.subtitle")}</p>
      </header>

      <Reveal order={0}>
        <SettingsCard title={t("settings.appearance")}>
          <div className="grid grid-cols-3 gap-2 py-3">
            {THEMES.map(({ value, label, icon: Icon }) => (
              <button
                key={value}
                type="button"
                aria-pressed={theme === value}
                onClick={() => setTheme(value)}
                className={cn(
                  "relative flex flex-col items-center gap-2 rounded-xl border p-3 text-sm",
                  theme === value ? "border-primary bg-primary/10" : "border-border hover:bg-muted",
                )}
              >
                <ThemePreview value={value} />
                <span className="flex items-center gap-1.5">
                  <Icon className="size-4" aria-hidden />
                  {t(label)}
                </span>
                {theme === value && (
                  <motion.span
                    layoutId="settings-theme-underline"
                    data-slot="theme-underline"
                    transition={CARD_SPRING}
                    className="absolute bottom-1 h-0.5 w-6 rounded-full bg-primary"
                    aria-hidden
                  />
                )}
              </button>
            ))}
          </div>
        </SettingsCard>
      </Reveal>

      <Reveal order={1}>
        <SettingsCard title={t("settings.companion")}>
          <div className="flex justify-center py-3">
            <img src={APP_ICON} alt="" aria-hidden className="size-20 object-contain" draggable={false} />
          </div>
          <Row title={t("settings.desktopCompanion")} description={t("settings.desktopCompanionDescription")}>
            <Switch checked={companionEnabled} onCheckedChange={setCompanionEnabled} aria-label={t("settings.desktopCompanion")} />
          </Row>
        </SettingsCard>
      </Reveal>

      <Reveal order={2}>
        <SettingsCard title={t("settings.language")}>
          <Row
            title={
              <span className="flex items-center gap-2">
                <Globe className="size-4" aria-hidden />
                {t("locale.interfaceLanguage")}
              </span>
            }
            description={t("locale.interfaceLanguageDescription")}
          >
            <Select value={locale} onValueChange={chooseLocale}>
              <SelectTrigger aria-label={t("locale.interfaceLanguage")}>
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                {LOCALE_OPTIONS.map((o) => (
                  <SelectItem key={o.code} value={o.code}>
                    {o.nativeName}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </Row>
        </SettingsCard>
      </Reveal>

      <Reveal order={3}>
        <SettingsCard title={t("settings.voiceAndLanguage")}>
          <Row title={t("settings.sessionLanguage")} description={sessionLanguageLabel(prefs.language)}>
            <SessionLanguageSelect value={prefs.language} onValueChange={prefs.setLanguage} label={t("settings.sessionLanguage")} />
          </Row>
          <div className="py-3">
            <Row title={t("settings.answerStyle")} description={t(`answerStyle.${prefs.answerStyle}` as TranslationKey)} />
            <ToggleGroup
              type="single"
              value={prefs.answerStyle}
              onValueChange={(v: string) => v && prefs.setAnswerStyle(v)}
              className="grid w-full grid-cols-2 gap-2"
            >
              {AnswerStyleOptions.map((o) => (
                <ToggleGroupItem key={o.id} value={o.id}>
                  {t(`answerStyle.${o.id}` as TranslationKey)}
                </ToggleGroupItem>
              ))}
            </ToggleGroup>
          </div>
          <div className="py-3">
            <Row title={t("settings.agentVoice")} description={t("settings.agentVoiceDescription")} />
            <div className="grid grid-cols-2 gap-2">
              {VoiceOptions.map((v) => (
                <button
                  key={v.id}
                  type="button"
                  aria-pressed={v.id === prefs.voice}
                  onClick={() => prefs.setVoice(v.id)}
                  className={cn(
                    "rounded-xl border p-3 text-left",
                    v.id === prefs.voice ? "border-primary bg-primary/10" : "border-border hover:bg-muted",
                  )}
                >
                  <div className="flex items-center justify-between gap-2 text-sm font-medium">
                    {v.label}
                    {v.id === prefs.voice && (
                      <span data-slot="current-voice-dot" aria-hidden className="size-2 shrink-0 rounded-full bg-primary" />
                    )}
                  </div>
                  <div className="text-xs text-muted-foreground">{v.accent}</div>
                </button>
              ))}
            </div>
          </div>
          <div className="py-3">
            <Row title={t("settings.speechRate")} description={speechRateDescription(prefs.speechRate, t)} />
            <Slider
              min={0.5}
              max={1.5}
              step={0.05}
              value={[prefs.speechRate]}
              onValueChange={(values: number[]) => prefs.setSpeechRate(values[0] ?? 1)}
              aria-label={t("settings.speechRate")}
            />
          </div>
        </SettingsCard>
      </Reveal>

      <Reveal order={4}>
        <AllowedFoldersCard />
      </Reveal>

      <Reveal order={5}>
        <NotificationsCard />
      </Reveal>

      <Reveal order={6}>
        <SettingsCard title={t("settings.dataManagement")} badge={<Badge variant="secondary">{t("count.item", { count: total })}</Badge>}>
          {ModuleRows.map((row) => (
            <Row
              key={row.key}
              title={
                <span className="flex items-center gap-2">
                  <row.icon className="size-4" aria-hidden />
                  {t(row.label)}
                </span>
              }
              description={formatCount(locale, counts[row.key], row.unit)}
            >
              <Button
                size="sm"
                variant="outline"
                disabled={counts[row.key] === 0 || clearing === row.key}
                onClick={() => clearModule(row.key)}
                aria-label={`${t("settings.clear")} ${t(row.label)}`}
              >
                <Trash2 className="size-3.5" aria-hidden />
                {t("settings.clear")}
              </Button>
            </Row>
          ))}
        </SettingsCard>
      </Reveal>

      <Reveal order={7}>
        <SettingsCard title={t("settings.aboutTitle")}>
          <Row
            title={
              <span className="flex items-center gap-2">
                <img src={APP_ICON} alt="" aria-hidden className="size-6" />
                Ulmio AI
              </span>
            }
            description={t("settings.personalOs")}
          >
            {version !== null && <Badge variant="secondary">v{version}</Badge>}
          </Row>
          <button type="button" className="w-full text-left" onClick={() => void navigate("/onboarding?mode=edit")}>
            <Row title={t("settings.runSetup")} description={t("settings.runSetupDescription")}>
              <Badge variant="outline">{t("settings.onboarding")}</Badge>
            </Row>
          </button>
          <CapabilitiesRow />
          <Row title={t("settings.build")} description="Desktop · Ulmio shell · Linux" />
          <PrivacyPolicyRow />
        </SettingsCard>
      </Reveal>

      <Reveal order={8}>
        <Card className="border-destructive">
          <CardHeader>
            <CardTitle className="flex items-center gap-2 text-destructive">
              <TriangleAlert className="size-4" aria-hidden />
              {t("settings.dangerZone")}
            </CardTitle>
          </CardHeader>
          <CardContent className="flex flex-col gap-3">
            <p className="text-sm text-muted-foreground">{t("settings.dangerDescription")}</p>
            <Button variant="destructive" className="w-full" onClick={resetAll}>
              <Trash2 className="size-4" aria-hidden />
              {t("settings.resetAll")}
            </Button>
          </CardContent>
        </Card>
      </Reveal>
    </div>
  );
}

export default SettingsScreen;
