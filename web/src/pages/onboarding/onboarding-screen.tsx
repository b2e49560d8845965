import { useState } from "react";
import { AnimatePresence, motion } from "motion/react";
import { useNavigate, useSearchParams } from "react-router";
import { Blocks, Check, Globe, MessageSquareText, Mic } from "lucide-react";
import { useI18n, type TranslationKey } from "@/shell/i18n";
import { Badge } from "@/shell/ui/badge";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { keepOffBrowserAnimations } from "@/shell/ui/motion";
import { Progress } from "@/shell/ui/progress";
import { Slider } from "@/shell/ui/slider";
import { Spinner } from "@/shell/ui/spinner";
import { ToggleGroup, ToggleGroupItem } from "@/shell/ui/toggle-group";
import { DRAG_REGION_ATTRIBUTE } from "@/shell/api/window";
import {
  AnswerStyleOptions,
  CommonSessionLanguages,
  DefaultIntegrations,
  SessionLanguages,
  usePreferencesStore,
  VoiceOptions,
} from "@/pages/preferences";
import { SessionLanguageSelect } from "@/pages/preferences/session-language-select";
import { findIntegration, useConnectFlow, useIntegrationConnections, type ConnectPhase, type Integration } from "@/hub";

export const OnboardingSteps = [
  {
    id: "language",
    icon: Globe,
    label: "onboarding.languageLabel",
    title: "onboarding.languageTitle",
    description: "onboarding.languageDescription",
  },
  {
    id: "style",
    icon: MessageSquareText,
    label: "onboarding.answersLabel",
    title: "onboarding.styleTitle",
    description: "onboarding.styleDescription",
  },
  {
    id: "voice",
    icon: Mic,
    label: "onboarding.voiceLabel",
    title: "onboarding.voiceTitle",
    description: "onboarding.voiceDescription",
  },
  {
    id: "connections",
    icon: Blocks,
    label: "onboarding.appsLabel",
    title: "onboarding.integrationsTitle",
    description: "onboarding.appsDescription",
  },
] as const satisfies ReadonlyArray<{
  id: string;
  icon: unknown;
  label: TranslationKey;
  title: TranslationKey;
  description: TranslationKey;
}>;

function Field({ title, description, children }: { title: string; description?: string; children: React.ReactNode }) {
  return (
    <section className="flex flex-col gap-2">
      <div>
        <h3 className="text-sm font-medium">{title}</h3>
        {description && <p className="text-xs text-muted-foreground">{description}</p>}
      </div>
      {children}
    </section>
  );
}

function LanguageStep() {
  const { t } = useI18n();
  const language = usePreferencesStore((s) => s.language);
  const setLanguage = usePreferencesStore((s) => s.setLanguage);
  return (
    <div className="flex flex-col gap-6">
      <Field title={t("settings.sessionLanguage")} description={t("onboarding.sessionLanguageDescription")}>
        <SessionLanguageSelect className="w-full" value={language} onValueChange={setLanguage} label={t("settings.sessionLanguage")} />
      </Field>
      <Field title={t("onboarding.commonChoices")}>
        <div className="flex flex-wrap gap-2">
          {CommonSessionLanguages.flatMap((code) => {
            const entry = SessionLanguages.find((l) => l.code === code);
            if (!entry) return [];
            const chosen = code === language;
            return [
              <Button key={code} size="sm" variant={chosen ? "default" : "outline"} aria-pressed={chosen} onClick={() => setLanguage(code)}>
                {entry.label}
              </Button>,
            ];
          })}
        </div>
      </Field>
    </div>
  );
}

function StyleStep() {
  const { t } = useI18n();
  const answerStyle = usePreferencesStore((s) => s.answerStyle);
  const setAnswerStyle = usePreferencesStore((s) => s.setAnswerStyle);
  return (
    <Field title={t("settings.answerStyle")} description={t("onboarding.answerStyleDescription")}>
      <ToggleGroup
        type="single"
        value={answerStyle}
        onValueChange={(value: string) => value && setAnswerStyle(value)}
        className="grid w-full grid-cols-2 gap-2"
      >
        {AnswerStyleOptions.map((o) => (
          <ToggleGroupItem key={o.id} value={o.id} className="flex h-auto flex-col items-start p-3 text-left">
            <span className="text-sm font-medium">{t(`answerStyle.${o.id}` as TranslationKey)}</span>
            <span className="text-xs text-muted-foreground">{t(`answerStyle.${o.id}Description` as TranslationKey)}</span>
          </ToggleGroupItem>
        ))}
      </ToggleGroup>
    </Field>
  );
}

function VoiceStep() {
  const { t } = useI18n();
  const voice = usePreferencesStore((s) => s.voice);
  const setVoice = usePreferencesStore((s) => s.setVoice);
  const speechRate = usePreferencesStore((s) => s.speechRate);
  const setSpeechRate = usePreferencesStore((s) => s.setSpeechRate);
  return (
    <div className="flex flex-col gap-6">
      <Field title={t("settings.agentVoice")}>
        <div className="grid grid-cols-2 gap-2">
          {VoiceOptions.map((v) => (
            <button
              key={v.id}
              type="button"
              aria-pressed={v.id === voice}
              onClick={() => setVoice(v.id)}
              className={cn(
                "rounded-xl border p-3 text-left",
                v.id === voice ? "border-primary bg-primary/10" : "border-border hover:bg-muted",
              )}
            >
              <div className="text-sm font-medium">{v.label}</div>
              <div className="text-xs text-muted-foreground">{v.accent}</div>
            </button>
          ))}
        </div>
      </Field>
      <section className="flex flex-col gap-2">
        <div className="flex items-center justify-between">
          <h3 className="text-sm font-medium">{t("settings.speechRate")}</h3>
          <Badge variant="secondary">{speechRate.toFixed(2)}x</Badge>
        </div>
        <Slider
          min={0.5}
          max={1.5}
          step={0.05}
          value={[speechRate]}
          onValueChange={(values: number[]) => setSpeechRate(values[0] ?? 1)}
          aria-label={t("settings.speechRate")}
        />
        <div className="flex justify-between text-xs text-muted-foreground">
          <span>{t("settings.slower")}</span>
          <span>{t("settings.natural")}</span>
          <span>{t("settings.faster")}</span>
        </div>
      </section>
    </div>
  );
}

/** The entry's own art: its single icon, else the light variant, else the dark one. */
function EntryIcon({ entry, className }: { entry: Integration; className?: string }) {
  const Art = "Icon" in entry ? entry.Icon : (entry.IconLight ?? entry.IconDark);
  return <Art className={className} />;
}

/** What the row says under its description about a connect under way or just ended. */
function connectNote(t: ReturnType<typeof useI18n>["t"], phase: ConnectPhase, name: string): string {
  switch (phase.kind) {
    case "waiting":
      return t("onboarding.connectWaiting", { name });
    case "expired":
      return t("onboarding.connectExpired", { name });
    case "connected":
      return phase.here ? t("onboarding.connectDone", { name }) : "";
    default:
      return "";
  }
}

function ConnectionsStep() {
  const { t } = useI18n();
  const picked = usePreferencesStore((s) => s.preferredIntegrations);
  const toggle = usePreferencesStore((s) => s.togglePreferredIntegration);
  const connections = useIntegrationConnections();
  // The hub's own connect flow: a service counts as connected here once the service reports its
  // connection active, and only then is it picked.
  const flow = useConnectFlow((toolkit) => {
    if (!usePreferencesStore.getState().preferredIntegrations.includes(toolkit)) toggle(toolkit);
  });
  const entries = DefaultIntegrations.flatMap((id) => {
    const entry = findIntegration(id);
    return entry ? [entry] : [];
  });

  return (
    <div className="flex flex-col gap-3">
      {connections.error && (
        <p role="alert" className="rounded-lg bg-destructive/10 px-3 py-2 text-sm text-destructive">
          {t("onboarding.connectionsError", { message: connections.error.message })}
        </p>
      )}
      <ul className="divide-y divide-border">
        {entries.map((entry) => {
          const phase = flow.phaseOf(entry.toolkit);
          const isConnected = phase.kind === "connected";
          const isPicked = picked.includes(entry.toolkit);
          const isStarting = phase.kind === "opening" || phase.kind === "waiting";
          return (
            <li key={entry.id} data-testid="onboarding-integration" className="flex items-center gap-3 py-3">
              <button
                type="button"
                aria-label={t("onboarding.selectIntegration", { name: entry.name })}
                aria-pressed={isPicked}
                onClick={() => toggle(entry.toolkit)}
                className={cn(
                  "flex size-6 shrink-0 items-center justify-center rounded-full border",
                  isPicked || isConnected ? "border-primary bg-primary text-primary-foreground" : "border-border",
                )}
              >
                {(isPicked || isConnected) && <Check className="size-3.5" aria-hidden />}
              </button>
              <EntryIcon entry={entry} className="size-8 shrink-0" />
              <div className="min-w-0 flex-1">
                <div className="flex items-center gap-2">
                  <span className="text-sm font-medium">{entry.name}</span>
                  {isConnected && <Badge variant="secondary">{t("onboarding.connected")}</Badge>}
                </div>
                <p className="truncate text-xs text-muted-foreground">{entry.description}</p>
                <p role="status" data-slot="connect-note" className="text-xs text-muted-foreground empty:hidden">
                  {connectNote(t, phase, entry.name)}
                </p>
                {phase.kind === "failed" && (
                  <p role="alert" className="text-xs text-destructive">
                    {t("onboarding.connectFailed", { name: entry.name, message: phase.message })}
                  </p>
                )}
              </div>
              <Button
                size="sm"
                variant={isConnected ? "ghost" : "outline"}
                disabled={isStarting || isConnected}
                onClick={() => flow.start(entry.toolkit)}
              >
                {isStarting ? (
                  <>
                    <Spinner aria-hidden role={undefined} aria-label={undefined} />
                    {t("onboarding.connecting")}
                  </>
                ) : isConnected ? (
                  t("common.done")
                ) : (
                  t("onboarding.connect")
                )}
              </Button>
            </li>
          );
        })}
      </ul>
      {connections.isLoading && (
        <div className="flex items-center gap-2 text-xs text-muted-foreground">
          <Spinner aria-hidden role={undefined} aria-label={undefined} />
          {t("onboarding.loadingConnections")}
        </div>
      )}
      <p className="text-xs text-muted-foreground">{t("onboarding.moreApps")}</p>
    </div>
  );
}

// The header, the progress row and the card rise into place one after another.
const SPRING = { type: "spring", stiffness: 330, damping: 32 } as const;
const STAGGER_S = 0.045;
const enter = (order: number) => ({
  initial: { opacity: 0, y: 12 },
  animate: { opacity: 1, y: 0 },
  transition: { ...SPRING, delay: order * STAGGER_S },
  onUpdate: keepOffBrowserAnimations,
});

const STEP_BODIES = { language: LanguageStep, style: StyleStep, voice: VoiceStep, connections: ConnectionsStep };

/** The first-run setup at "/onboarding"; "?mode=edit" reopens it from the settings screen. */
export function OnboardingScreen() {
  const { t } = useI18n();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const editMode = params.get("mode") === "edit";
  const [step, setStep] = useState(0);
  const completeOnboarding = usePreferencesStore((s) => s.completeOnboarding);
  const skipOnboarding = usePreferencesStore((s) => s.skipOnboarding);
  const current = OnboardingSteps[step];
  const last = step === OnboardingSteps.length - 1;
  const Body = STEP_BODIES[current.id];
  const Icon = current.icon;

  const finish = () => {
    completeOnboarding();
    void navigate(editMode ? "/settings" : "/", { replace: true });
  };
  const leave = () => {
    if (!editMode) skipOnboarding();
    void navigate(editMode ? "/settings" : "/", { replace: true });
  };

  return (
    <div data-slot="onboarding" className="relative h-full overflow-auto">
      <div {...{ [DRAG_REGION_ATTRIBUTE]: "" }} className="absolute inset-x-0 top-0 h-[44px]" />
      <div className="mx-auto flex max-w-xl flex-col gap-5 px-6 pt-14 pb-8">
        <motion.header {...enter(0)} className="flex items-center gap-3">
          <img src="/ulmio-pet-1.png" alt="Ulmio" className="size-10" />
          <div className="flex-1">
            <p className="text-xs text-muted-foreground">{t(editMode ? "onboarding.personalization" : "onboarding.firstRun")}</p>
            <h1 className="text-xl font-semibold">{t(editMode ? "onboarding.tune" : "onboarding.setup")}</h1>
          </div>
          <Button variant="ghost" size="sm" onClick={leave}>
            {t(editMode ? "common.close" : "onboarding.skipSetup")}
          </Button>
        </motion.header>
        <motion.div {...enter(1)} className="flex items-center gap-3">
          <Progress
            value={((step + 1) / OnboardingSteps.length) * 100}
            aria-label={t("onboarding.setup")}
            aria-valuetext={`${step + 1}/${OnboardingSteps.length}`}
            className="flex-1"
          />
          <Badge variant="secondary" data-testid="onboarding-step">
            {step + 1}/{OnboardingSteps.length}
          </Badge>
        </motion.div>
        <motion.div {...enter(2)}>
          {/* The leaving card fades out before the next one comes in. */}
          <AnimatePresence mode="wait" initial={false}>
            <motion.article
              key={step}
              initial={{ opacity: 0, y: 14 }}
              animate={{ opacity: 1, y: 0 }}
              exit={{ opacity: 0, y: -10 }}
              transition={SPRING}
              onUpdate={keepOffBrowserAnimations}
              className="flex min-h-[calc(100vh-198px)] flex-col gap-5 rounded-2xl border bg-card p-5"
            >
              <div className="flex items-start gap-3">
                <Icon className="size-5 text-primary" aria-hidden />
                <div>
                  <p className="text-xs text-muted-foreground">{t(current.label)}</p>
                  <h2 className="text-lg font-semibold">{t(current.title)}</h2>
                  <p className="text-sm text-muted-foreground">{t(current.description)}</p>
                </div>
              </div>
              <div className="flex-1">
                <Body />
              </div>
              <footer className="flex items-center justify-between">
                <Button variant="outline" disabled={step === 0} onClick={() => setStep(step - 1)}>
                  {t("common.back")}
                </Button>
                <div className="flex gap-1" aria-hidden>
                  {OnboardingSteps.map((s, i) => (
                    <span key={s.id} className={cn("h-1.5 rounded-full bg-muted", i === step ? "w-5 bg-primary" : "w-1.5")} />
                  ))}
                </div>
                {last ? (
                  <Button onClick={finish}>{t("onboarding.finish")}</Button>
                ) : (
                  <Button onClick={() => setStep(step + 1)}>{t("common.continue")}</Button>
                )}
              </footer>
            </motion.article>
          </AnimatePresence>
        </motion.div>
      </div>
    </div>
  );
}

export default OnboardingScreen;
