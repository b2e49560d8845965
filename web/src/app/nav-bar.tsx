import { useEffect, type ComponentType } from "react";
import { useLocation, useNavigate } from "react-router";
import { motion } from "motion/react";
import {
  Brain,
  HeartPulse,
  House,
  Image as ImageIcon,
  KanbanSquare,
  LayoutGrid,
  NotebookPen,
  Settings,
  Telescope,
  Wallet,
  type LucideProps,
} from "lucide-react";
import { useI18n, type TranslationKey } from "@/shell/i18n";
import { DRAG_REGION_ATTRIBUTE } from "@/shell/api/window";
import { cn } from "@/shell/ui/cn";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuTrigger } from "@/shell/ui/dropdown-menu";

type IconType = ComponentType<LucideProps>;

export interface NavItem {
  id: string;
  labelKey: TranslationKey;
  icon: IconType;
  path: string;
}

export interface NavTool extends NavItem {
  descriptionKey: TranslationKey;
}

export const NAV_TOOLS: readonly NavTool[] = [
  { id: "notes", labelKey: "nav.notes", descriptionKey: "nav.notesDescription", icon: NotebookPen, path: "/notes" },
  { id: "tasks", labelKey: "nav.tasks", descriptionKey: "nav.tasksDescription", icon: KanbanSquare, path: "/tasks" },
  { id: "health", labelKey: "nav.health", descriptionKey: "nav.healthDescription", icon: HeartPulse, path: "/health" },
  { id: "finances", labelKey: "nav.finance", descriptionKey: "nav.financeDescription", icon: Wallet, path: "/finances" },
];

const HOME: NavItem = { id: "home", labelKey: "nav.home", icon: House, path: "/" };
const HUB: NavItem = { id: "hub", labelKey: "nav.hub", icon: Brain, path: "/mind" };
const AFTER_AGENT: readonly NavItem[] = [
  { id: "research", labelKey: "nav.research", icon: Telescope, path: "/research" },
  { id: "image", labelKey: "nav.image", icon: ImageIcon, path: "/image" },
  { id: "settings", labelKey: "nav.settings", icon: Settings, path: "/settings" },
];

/** Set in the first frame after a navigation bar mounted; the start-up benchmark reads it. */
export const NAV_BAR_MARK = "ulmio:nav-bar";

const PILL_SPRING = { type: "spring", stiffness: 420, damping: 34 } as const;
const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };

/** Which control is active for a location. */
export function activeNavId(pathname: string): string | null {
  if (pathname === "/") return "home";
  if (NAV_TOOLS.some((tool) => pathname.startsWith(tool.path))) return "tools";
  if (pathname.startsWith("/mind")) return "hub";
  if (pathname.startsWith("/agent")) return "agent";
  for (const item of AFTER_AGENT) if (pathname.startsWith(item.path)) return item.id;
  return null;
}

function NavPill() {
  return (
    <motion.span layoutId="nav-pill" transition={PILL_SPRING} className="absolute inset-0 -z-10 rounded-[16px] bg-muted/80" aria-hidden />
  );
}

export function NavButton({ item, isActive, onPress }: { item: NavItem; isActive: boolean; onPress: () => void }) {
  const { t } = useI18n();
  const Glyph = item.icon;
  return (
    // The press shrinks the button in CSS: the bar lives all session, and a press gesture of the
    // animation library adds a listener to its element at every focus that it never takes off.
    <button
      type="button"
      data-slot="nav-button"
      data-state={isActive ? "active" : "inactive"}
      aria-label={t(item.labelKey)}
      aria-current={isActive ? "page" : undefined}
      onClick={onPress}
      className={cn(
        "relative isolate flex size-9 items-center justify-center rounded-[16px] outline-none transition-transform duration-150 focus-visible:ring-[3px] focus-visible:ring-ring active:scale-[0.88]",
        isActive ? "text-foreground" : "text-muted-foreground hover:text-foreground",
      )}
    >
      {isActive && <NavPill />}
      <Glyph size={17} strokeWidth={isActive ? 2 : 1.5} />
    </button>
  );
}

export function ToolsMenu({ isActive, onPick }: { isActive: boolean; onPick: (path: string) => void }) {
  const { t } = useI18n();
  return (
    // Not modal: a modal menu hides the rest of the window from assistive technology while its
    // controls stay focusable, which screen readers handle badly.
    <DropdownMenu modal={false}>
      <DropdownMenuTrigger asChild>
        <button
          type="button"
          data-slot="nav-tools"
          data-state={isActive ? "active" : "inactive"}
          aria-label={t("nav.tools")}
          className={cn(
            "relative isolate flex h-9 items-center justify-center rounded-[16px] px-2 outline-none focus-visible:ring-[3px] focus-visible:ring-ring",
            isActive ? "text-foreground" : "text-muted-foreground hover:text-foreground",
          )}
        >
          {isActive && <NavPill />}
          <LayoutGrid size={17} strokeWidth={1.8} />
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="center" sideOffset={8} className="w-64">
        <DropdownMenuLabel className="text-[11px] font-medium tracking-wide text-muted-foreground uppercase">
          {t("nav.tools")}
        </DropdownMenuLabel>
        {NAV_TOOLS.map((tool) => {
          const Glyph = tool.icon;
          return (
            <DropdownMenuItem key={tool.id} onSelect={() => onPick(tool.path)} className="gap-3">
              <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">
                <Glyph size={16} />
              </span>
              <span className="flex flex-col">
                <span className="text-[13px]">{t(tool.labelKey)}</span>
                <span className="text-[11px] text-muted-foreground">{t(tool.descriptionKey)}</span>
              </span>
            </DropdownMenuItem>
          );
        })}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

export function AgentPill({ isActive, isSessionActive, onPress }: { isActive: boolean; isSessionActive: boolean; onPress: () => void }) {
  return (
    <button
      type="button"
      data-slot="agent-pill"
      data-state={isActive ? "active" : "inactive"}
      aria-label="Ulmio"
      onClick={onPress}
      className={cn(
        "relative flex h-9 items-center rounded-full border px-3 text-xs font-semibold outline-none transition-transform duration-150 focus-visible:ring-[3px] focus-visible:ring-ring active:scale-[0.92]",
        isActive ? "border-primary text-primary" : "border-transparent bg-muted text-muted-foreground",
      )}
    >
      Ulmio
      {isSessionActive && !isActive && (
        <span data-slot="agent-pill-dot" className="absolute -top-0.5 -right-0.5 size-1.5 animate-pulse rounded-full bg-primary" />
      )}
    </button>
  );
}

/** The bar at the top of the window; it is also the window's drag region. */
export function NavBar({ isSessionActive }: { isSessionActive: boolean }) {
  const { t } = useI18n();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const active = activeNavId(pathname);
  const go = (path: string) => void navigate(path);
  useEffect(() => {
    const frame = requestAnimationFrame(() => performance.mark(NAV_BAR_MARK));
    return () => cancelAnimationFrame(frame);
  }, []);
  return (
    // Three columns: the bar stays centred while the side columns can hold the window's own
    // buttons (and the user button on the right); on a narrow window it moves aside instead.
    <div
      {...dragRegion}
      data-slot="nav-bar-container"
      className="grid w-full shrink-0 grid-cols-[minmax(var(--shell-reserve-start),1fr)_auto_minmax(var(--shell-reserve-end),1fr)]"
    >
      <span aria-hidden />
      <nav
        {...dragRegion}
        data-slot="nav-bar"
        aria-label={t("nav.label")}
        className="flex items-center gap-1 rounded-b-[26px] border-x border-b border-foreground/10 bg-card/65 p-1.5 shadow-lg backdrop-blur-xl backdrop-saturate-150 supports-[backdrop-filter]:bg-card/45"
      >
        <NavButton item={HOME} isActive={active === "home"} onPress={() => go(HOME.path)} />
        <ToolsMenu isActive={active === "tools"} onPick={go} />
        <NavButton item={HUB} isActive={active === "hub"} onPress={() => go(HUB.path)} />
        <AgentPill isActive={active === "agent"} isSessionActive={isSessionActive} onPress={() => go("/agent")} />
        {AFTER_AGENT.map((item) => (
          <NavButton key={item.id} item={item} isActive={active === item.id} onPress={() => go(item.path)} />
        ))}
      </nav>
      <span aria-hidden />
    </div>
  );
}
