import type { CSSProperties } from "react";
import {
  ArrowRightIcon,
  CalendarIcon,
  FileTextIcon,
  HeartPulseIcon,
  ImageIcon,
  ListTodoIcon,
  MailIcon,
  MessageCircleIcon,
  WalletIcon,
  BrainIcon,
  type LucideIcon,
} from "lucide-react";
import logomark from "@/shell/assets/logomark.svg";
import { formatCount, useI18n, type CountedNoun } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { DotGridBackground } from "@/shell/ui/dot-grid-background";
import { useFinanceStore } from "../finance/store";
import { useHealthStore } from "../health/store";
import { useNotesStore } from "../notes/store";
import { usePageNavigation } from "../shared/navigation";
import { PageToastOutlet } from "../shared/toast-outlet";
import { useTasksStore } from "../tasks/store";
import { greetingKey, greetingLine, homeSources } from "../shared/home-sources";
import { routedPage } from "../shared/routed-page";

interface Tile {
  key: string;
  label: string;
  count: number;
  noun: CountedNoun;
  path: string;
  icon: LucideIcon;
}

function useModuleTiles(): Tile[] {
  const { t } = useI18n();
  const sources = homeSources();
  const notes = useNotesStore((state) => state.notes.length);
  const tasks = useTasksStore((state) => state.tasks.length);
  const health = useHealthStore((state) => state.entries.length);
  const finance = useFinanceStore((state) => state.transactions.length);
  const images = sources.useDoneImageCount();
  const memories = sources.useMemoryCount();
  return [
    { key: "notes", noun: "note", label: t("nav.notes"), count: notes, path: "/notes", icon: FileTextIcon },
    { key: "tasks", noun: "task", label: t("nav.tasks"), count: tasks, path: "/tasks", icon: ListTodoIcon },
    { key: "health", noun: "entry", label: t("nav.health"), count: health, path: "/health", icon: HeartPulseIcon },
    { key: "finance", noun: "transaction", label: t("nav.finance"), count: finance, path: "/finances", icon: WalletIcon },
    { key: "images", noun: "image", label: t("home.images"), count: images, path: "/image", icon: ImageIcon },
    { key: "memories", noun: "memory", label: t("home.memories"), count: memories, path: "/mind", icon: BrainIcon },
  ];
}

const SUGGESTIONS = [
  { text: "home.emailPrompt", hint: "home.emailHint", icon: MailIcon, state: "prompt" },
  { text: "home.calendarPrompt", hint: "home.calendarHint", icon: CalendarIcon, state: "prompt" },
  { text: "home.conversationPrompt", hint: "home.conversationHint", icon: MessageCircleIcon, state: "continueLast" },
] as const;

/** Each block rises into place a little after the one before. */
function appear(index: number): CSSProperties {
  return { animationDelay: `${40 + index * 50}ms` };
}
const APPEAR = "animate-in fade-in slide-in-from-bottom-3 fill-mode-both duration-500";

export function HomeScreen() {
  const { t, locale, formatDate } = useI18n();
  const { navigate } = usePageNavigation();
  const connected = homeSources().useConnectedServices();
  const firstName = homeSources().useFirstName();
  const tiles = useModuleTiles();
  const now = new Date();

  return (
    <div data-slot="home-screen" className="flex h-full min-h-0 flex-col overflow-y-auto">
      <div className="mx-auto flex w-full max-w-3xl flex-col gap-8 px-6 py-8">
        <header className={APPEAR} style={appear(0)}>
          <p className="text-xs font-medium tracking-widest text-muted-foreground uppercase">
            {formatDate(now, { weekday: "long", month: "long", day: "numeric" })}
          </p>
          <h1 className="text-3xl font-semibold">{greetingLine(t(greetingKey(now.getHours())), firstName, t("home.there"))}</h1>
        </header>

        <section data-slot="assistant-card" className={cn("relative overflow-hidden rounded-3xl border bg-card", APPEAR)} style={appear(1)}>
          <DotGridBackground
            gap={12}
            radius={1.4}
            opacity={0.85}
            speedMin={0.25}
            speedMax={1.2}
            speedScale={0.9}
            colorLightVar="--color-neutral-400"
            colorDarkVar="--color-neutral-600"
            glowColorLightVar="--color-neutral-700"
            glowColorDarkVar="--color-neutral-300"
            className="pointer-events-none absolute inset-0"
            style={{ maskImage: "radial-gradient(ellipse at center, black 0%, transparent 80%)" }}
          />
          <div className="relative flex flex-col items-center gap-2 px-6 py-10 text-center">
            <img src={logomark} alt="" aria-hidden className="size-12" data-slot="app-icon" />
            <p className="text-lg font-semibold">{t("home.ready")}</p>
            <p className="text-sm text-muted-foreground">{t("home.readyDescription")}</p>
            <Button type="button" className="mt-2" onClick={() => navigate("/agent")}>
              {t("home.openUlmio")} <ArrowRightIcon />
            </Button>
          </div>
        </section>

        <section className={APPEAR} style={appear(2)}>
          <h2 className="mb-3 text-sm font-semibold">{t("home.yourModules")}</h2>
          <div className="grid grid-cols-3 gap-4">
            {tiles.map((tile) => {
              const amount = formatCount(locale, tile.count, tile.noun);
              return (
                <button
                  key={tile.key}
                  type="button"
                  data-slot="module-tile"
                  data-module={tile.key}
                  onClick={() => navigate(tile.path)}
                  className="group flex flex-col items-center gap-2"
                >
                  <span className="relative flex h-20 w-24 items-center justify-center">
                    <span
                      aria-hidden
                      className="absolute inset-2 rotate-[15deg] rounded-2xl transition-transform duration-300 group-hover:-translate-x-1 group-hover:-translate-y-1 group-hover:rotate-[25deg]"
                      style={{ background: "linear-gradient(135deg, hsl(0, 0%, 32%), hsl(0, 0%, 18%))" }}
                    />
                    <span className="relative flex size-14 items-center justify-center rounded-2xl border border-white/30 bg-white/40 backdrop-blur-md transition-transform duration-300 group-hover:scale-105 dark:bg-white/10">
                      <tile.icon className="size-6" aria-hidden />
                    </span>
                  </span>
                  <span className="flex flex-col items-center leading-tight">
                    <span className="text-sm">{tile.label}</span> <span className="text-xs text-muted-foreground">{amount}</span>
                  </span>
                </button>
              );
            })}
          </div>
        </section>

        <section className={APPEAR} style={appear(3)}>
          <div className="mb-3 flex items-baseline justify-between">
            <h2 className="text-sm font-semibold">{t("home.suggested")}</h2>
            <span className="text-xs text-muted-foreground">{t("home.tryOne")}</span>
          </div>
          <div className="divide-y rounded-2xl border bg-card">
            {SUGGESTIONS.map((suggestion) => {
              const text = t(suggestion.text);
              return (
                <button
                  key={suggestion.text}
                  type="button"
                  onClick={() => navigate("/agent", { state: suggestion.state === "prompt" ? { prompt: text } : { continueLast: true } })}
                  className="flex w-full items-center gap-3 px-4 py-3 text-left hover:bg-muted/40"
                >
                  <span className="flex size-9 items-center justify-center rounded-full bg-muted">
                    <suggestion.icon className="size-4" aria-hidden />
                  </span>
                  <span className="min-w-0 flex-1">
                    <span className="block text-sm font-medium">{text}</span>
                    <span className="block text-xs text-muted-foreground">{t(suggestion.hint)}</span>
                  </span>
                  <ArrowRightIcon className="size-4 text-muted-foreground" aria-hidden />
                </button>
              );
            })}
          </div>
        </section>

        <section className={APPEAR} style={appear(4)}>
          <div className="mb-3 flex items-baseline justify-between">
            <h2 className="text-sm font-semibold">{t("home.connected")}</h2>
            <span className="text-xs text-muted-foreground">{t("home.activeConnections", { count: connected.length })}</span>
          </div>
          <button
            type="button"
            onClick={() => navigate("/mind")}
            className="flex w-full items-center rounded-2xl border bg-card px-4 py-3 hover:bg-muted/40"
          >
            {connected.length === 0 ? (
              <span className="flex-1 text-left text-sm text-muted-foreground">{t("home.noConnections")}</span>
            ) : (
              <span className="flex flex-1 -space-x-2">
                {connected.slice(0, 6).map((service) => (
                  <span
                    key={service.id}
                    title={service.name}
                    className="flex size-8 items-center justify-center overflow-hidden rounded-full border-2 border-card bg-muted text-xs font-bold"
                  >
                    {service.Mark ? <service.Mark className="size-full" /> : service.name.charAt(0).toUpperCase()}
                  </span>
                ))}
              </span>
            )}
            <span className="flex items-center gap-1 text-sm font-medium">
              {t("home.manage")} <ArrowRightIcon className="size-4" aria-hidden />
            </span>
          </button>
        </section>
      </div>
      <PageToastOutlet />
    </div>
  );
}

/** The page as the application's routes load it. */
export default routedPage(HomeScreen, "HomeScreen");
