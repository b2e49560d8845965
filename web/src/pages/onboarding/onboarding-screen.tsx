import { useState } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { Blocks, Globe, MessageSquareText, Mic } from "lucide-react";
import { useI18n, type TranslationKey } from "@/shell/i18n";
import { Badge } from "@/shell/ui/badge";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { Progress } from "@/shell/ui/progress";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/shell/ui/select";
import { Slider } from "@/shell/ui/slider";
import { ToggleGroup, ToggleGroupItem } from "@/shell/ui/toggle-group";
import { DRAG_REGION_ATTRIBUTE } from "@/shell/api/window";
import {
  AnswerStyleOptions,
  CommonSessionLanguages,
  DefaultIntegrations,
  SessionLanguages,
  sessionLanguageLabel,
  usePreferencesStore,
  VoiceOptions,
} from "@/pages/preferences";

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
        <Select value={language} onValueChange={setLanguage}>
          <SelectTrigger className="w-full" aria-label={t("settings.sessionLanguage")}>
            <SelectValue>{sessionLanguageLabel(language)}</SelectValue>
          </SelectTrigger>
          <SelectContent>
            {SessionLanguages.map((l) => (
              <SelectItem key={l.code} value={l.code}>
                {l.region ? `${l.label} · ${l.region}` : l.label}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </Field>
      <Field title={t("onboarding.commonChoices")}>
        <div className="flex flex-wrap gap-2">
          {CommonSessionLanguages.flatMap((code) => {
            const entry = SessionLanguages.find((l) => l.code === code);
            if (!entry) return [];
            const chosen = code === language;
            return [
              <Button
                key={code}
                size="sm"
                variant={chosen ? "default" : "outline"}
                aria-pressed={chosen}
                onClick={() => setLanguage(code)}
              >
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
            <span className="text-xs text-muted-foreground">
              {t(`answerStyle.${o.id}Description` as TranslationKey)}
            </span>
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

// The integration catalogue and the connection service are not part of this build yet: the step
// offers the default toolkits for picking, which is what the preferences keep.
function ConnectionsStep() {
  const { t } = useI18n();
  const picked = usePreferencesStore((s) => s.preferredIntegrations);
  const toggle = usePreferencesStore((s) => s.togglePreferredIntegration);
  return (
    <div className="flex flex-col gap-3">
      <ul className="divide-y divide-border">
        {DefaultIntegrations.map((id) => {
          const on = picked.includes(id);
          return (
            <li key={id} className="flex items-center gap-3 py-2">
              <button
                type="button"
                aria-label={t("onboarding.selectIntegration", { name: id })}
                aria-pressed={on}
                onClick={() => toggle(id)}
                className={cn("size-6 rounded-full border", on ? "border-primary bg-primary" : "border-border")}
              />
              <span className="text-sm">{id}</span>
            </li>
          );
        })}
      </ul>
      <p className="text-xs text-muted-foreground">{t("onboarding.moreApps")}</p>
    </div>
  );
}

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
  const current = OnboardingSteps[step]!;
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
        <header className="flex items-center gap-3">
          <img src="/ulmio-pet-1.png" alt="Ulmio" className="size-10" />
          <div className="flex-1">
            <p className="text-xs text-muted-foreground">
              {t(editMode ? "onboarding.personalization" : "onboarding.firstRun")}
            </p>
            <h1 className="text-xl font-semibold">{t(editMode ? "onboarding.tune" : "onboarding.setup")}</h1>
          </div>
          <Button variant="ghost" size="sm" onClick={leave}>
            {t(editMode ? "common.close" : "onboarding.skipSetup")}
          </Button>
        </header>
        <div className="flex items-center gap-3">
          <Progress value={((step + 1) / OnboardingSteps.length) * 100} className="flex-1" />
          <Badge variant="secondary" data-testid="onboarding-step">
            {step + 1}/{OnboardingSteps.length}
          </Badge>
        </div>
        <article className="flex min-h-[calc(100vh-198px)] flex-col gap-5 rounded-2xl border bg-card p-5">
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
        </article>
      </div>
    </div>
  );
}

export default OnboardingScreen;
