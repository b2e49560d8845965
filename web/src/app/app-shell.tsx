import { useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { useNameWithVisibleText } from "./user-button-name";
import { useLocation, useNavigate, useOutlet } from "react-router";
import { AnimatePresence, motion } from "motion/react";
import { UserButton } from "@clerk/react";
import { ApprovalDialog, DesktopRequestPoller } from "@/bridge";
import { AgentScreen } from "./agent-screen";
import { cn } from "@/shell/ui/cn";
import { keepOffBrowserAnimations } from "@/shell/ui/motion";
import { CompanionController } from "@/companion";
import { useOnboardingCompleted, usePreferencesStore } from "@/pages/preferences";
import { useI18n } from "@/shell/i18n";
import { NavBar } from "./nav-bar";
import { preloadSignInPages } from "./sign-in-pages";
import { useVoiceSessionController } from "@/voice/use-voice-session";

export const SHELL_INTERACTIVE_MARK = "ulmio:shell-interactive";
const CONTENT_ID = "main-content";
/** How long a page fade may take before the page layer is made to show the current page. */
export const PAGE_FADE_GRACE_MS = 1000;

// The account button in the theme's colours (its initials readable in both looks) with the kit's
// focus ring.
const USER_BUTTON_APPEARANCE = {
  elements: {
    avatarBox: {
      width: 30,
      height: 30,
      backgroundColor: "var(--primary)",
      backgroundImage: "none",
      color: "var(--primary-foreground)",
      // The initials sit in an inner span that takes the SDK's text colour unless told.
      "& > span": { color: "var(--primary-foreground)" },
    },
    userButtonTrigger: {
      borderRadius: "9999px",
      "&:focus": { boxShadow: "none" },
      "&:focus-visible": { outline: "none", boxShadow: "0 0 0 3px var(--ring)" },
    },
  },
};

const warmSignInPages = () => void preloadSignInPages().catch(() => {});

/** The first stop of the keyboard: hidden until focused, it moves focus past the navigation bar. */
function SkipToContent() {
  const { t } = useI18n();
  return (
    <a
      href={`#${CONTENT_ID}`}
      data-slot="skip-link"
      onClick={(event) => {
        // The router owns the location; focus the content without touching it.
        event.preventDefault();
        document.getElementById(CONTENT_ID)?.focus();
      }}
      className="sr-only z-50 rounded-md bg-primary text-sm font-medium text-primary-foreground focus:not-sr-only focus:absolute focus:top-2 focus:left-2 focus:px-3 focus:py-2 focus:ring-[3px] focus:ring-ring focus:outline-none"
    >
      {t("common.skipToContent")}
    </a>
  );
}

/** Pages with the same first path segment count as one for the page fade ("/notes", "/notes/7"). */
export function pageGroup(pathname: string): string {
  return pathname.split("/")[1] ?? "";
}

/**
 * The page fade waits for the old page to fade out before the new one comes in. When the route
 * changes again just as a fade ends, the animation library can miss that end and keep the old
 * page for good, under a location that names another. If the page shown is not the current one
 * a while after a change, the fade is started afresh: the current page then shows at once.
 * Returns the key for the fade's container.
 */
function useStuckPageRecovery(pageLayer: RefObject<HTMLDivElement | null>, group: string): number {
  const [generation, setGeneration] = useState(0);
  useEffect(() => {
    const timer = setTimeout(() => {
      const shown = pageLayer.current?.querySelector(":scope > [data-page-group]")?.getAttribute("data-page-group");
      if (shown !== group) setGeneration((n) => n + 1);
    }, PAGE_FADE_GRACE_MS);
    return () => clearTimeout(timer);
  }, [pageLayer, group]);
  return generation;
}

/** The signed-in layout: navigation bar, user button, the agent layer and the page layer. */
export function AppShell() {
  const location = useLocation();
  const { pathname } = location;
  const navigate = useNavigate();
  const chatRoute = useMemo(
    () => ({
      location,
      replace: (path: string, state: Record<string, unknown> | null) => void navigate(path, { replace: true, state }),
    }),
    [location, navigate],
  );
  const outlet = useOutlet();
  // Held here, above the routes, so that a voice session goes on while the user moves between pages.
  const voice = useVoiceSessionController();
  const onboardingCompleted = useOnboardingCompleted();
  // The chat's requests carry the session language and answer style chosen at onboarding.
  const sessionLanguage = usePreferencesStore((state) => state.language);
  const answerStyle = usePreferencesStore((state) => state.answerStyle);
  const onOnboarding = pathname === "/onboarding";
  const onAgent = pathname === "/agent";
  const firstRender = useRef(true);
  const userButton = useRef<HTMLDivElement>(null);
  const group = pageGroup(pathname);
  const pageLayer = useRef<HTMLDivElement>(null);
  const presence = useStuckPageRecovery(pageLayer, group);
  useNameWithVisibleText(userButton);

  useEffect(() => {
    if (!onboardingCompleted && !onOnboarding) void navigate("/onboarding", { replace: true });
  }, [onboardingCompleted, onOnboarding, navigate]);

  useEffect(() => {
    firstRender.current = false;
    // The start-up benchmark reads this mark: the first frame after the shell mounted.
    const frame = requestAnimationFrame(() => performance.mark(SHELL_INTERACTIVE_MARK));
    return () => cancelAnimationFrame(frame);
  }, []);

  return (
    <div data-slot="app-shell" className="flex h-dvh flex-col overflow-hidden bg-background">
      <SkipToContent />
      <DesktopRequestPoller />
      <CompanionController />
      {!onOnboarding && <NavBar isSessionActive={voice.isSessionActive} />}
      {!onOnboarding && (
        <div
          ref={userButton}
          data-slot="user-button"
          // Its menu signs the user out: the sign-in form is then in when the shell gives way to it.
          onPointerDown={warmSignInPages}
          onFocus={warmSignInPages}
          className="absolute top-3 right-[calc(18px+var(--window-controls-right,0px))] z-20"
        >
          <UserButton appearance={USER_BUTTON_APPEARANCE} />
        </div>
      )}
      <main id={CONTENT_ID} tabIndex={-1} data-slot="content" className="relative min-h-0 flex-1 outline-none">
        <div
          data-slot="agent-layer"
          data-state={onAgent ? "visible" : "hidden"}
          // The hidden layer stays mounted; the accessibility tree should not offer it either.
          aria-hidden={!onAgent || undefined}
          className={cn("absolute inset-0", onAgent ? "visible" : "pointer-events-none invisible")}
        >
          <AgentScreen isVisible={onAgent} voice={voice} language={sessionLanguage} answerStyle={answerStyle} route={chatRoute} />
        </div>
        <div
          ref={pageLayer}
          data-slot="page-layer"
          data-state={onAgent ? "hidden" : "visible"}
          aria-hidden={onAgent || undefined}
          className={cn("absolute inset-0 overflow-auto", onAgent && "pointer-events-none invisible")}
        >
          <AnimatePresence key={presence} mode="wait" initial={false}>
            <motion.div
              key={group}
              data-page-group={group}
              className="h-full"
              initial={firstRender.current ? false : { opacity: 0 }}
              animate={{ opacity: 1 }}
              exit={{ opacity: 0 }}
              transition={{ duration: 0.1, ease: "easeOut" }}
              onUpdate={keepOffBrowserAnimations}
            >
              {outlet}
            </motion.div>
          </AnimatePresence>
        </div>
      </main>
      <ApprovalDialog />
    </div>
  );
}
