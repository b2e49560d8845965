import { useEffect, useMemo, useRef } from "react";
import { useLocation, useNavigate, useOutlet } from "react-router";
import { AnimatePresence, motion } from "motion/react";
import { UserButton } from "@clerk/react";
import { ApprovalDialog, DesktopRequestPoller } from "@/bridge";
import { AgentScreen } from "./agent-screen";
import { cn } from "@/shell/ui/cn";
import { CompanionController } from "@/companion";
import { useOnboardingCompleted, usePreferencesStore } from "@/pages/preferences";
import { NavBar } from "./nav-bar";
import { useVoiceSessionController } from "@/voice/use-voice-session";

export const SHELL_INTERACTIVE_MARK = "ulmio:shell-interactive";

/** Pages with the same first path segment count as one for the page fade ("/notes", "/notes/7"). */
export function pageGroup(pathname: string): string {
  return pathname.split("/")[1] ?? "";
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
      <DesktopRequestPoller />
      <CompanionController />
      {!onOnboarding && <NavBar isSessionActive={voice.isSessionActive} />}
      {!onOnboarding && (
        <div data-slot="user-button" className="absolute top-3 right-[18px] z-20">
          <UserButton appearance={{ elements: { avatarBox: { width: 30, height: 30 } } }} />
        </div>
      )}
      <div data-slot="content" className="relative min-h-0 flex-1">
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
          data-slot="page-layer"
          data-state={onAgent ? "hidden" : "visible"}
          aria-hidden={onAgent || undefined}
          className={cn("absolute inset-0 overflow-auto", onAgent && "pointer-events-none invisible")}
        >
          <AnimatePresence mode="wait" initial={false}>
            <motion.div
              key={pageGroup(pathname)}
              className="h-full"
              initial={firstRender.current ? false : { opacity: 0 }}
              animate={{ opacity: 1 }}
              exit={{ opacity: 0 }}
              transition={{ duration: 0.1, ease: "easeOut" }}
            >
              {outlet}
            </motion.div>
          </AnimatePresence>
        </div>
      </div>
      <ApprovalDialog />
    </div>
  );
}
