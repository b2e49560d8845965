// The personal pages on their own, behind a small hash router: for browser tests and benchmarks only.
// It is not an entry of the application build. The pages' named exports take their navigation
// from this page's provider; the default exports, which the application's routes load, from the router.
import { lazy, StrictMode, Suspense, useEffect, useMemo, useState, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import "./gallery.css";
import { I18nProvider } from "../src/shell/i18n";
import { TooltipProvider } from "../src/shell/ui/tooltip";
import { PageNavigationProvider, type NavigateOptions } from "../src/pages/shared/navigation";

const HomeScreen = lazy(() => import("../src/pages/home/HomeScreen").then((module) => ({ default: module.HomeScreen })));
const NotesListPage = lazy(() => import("../src/pages/notes/NotesListPage").then((module) => ({ default: module.NotesListPage })));
const NoteEditorPage = lazy(() => import("../src/pages/notes/NoteEditorPage").then((module) => ({ default: module.NoteEditorPage })));
const TasksBoardPage = lazy(() => import("../src/pages/tasks/TasksBoardPage").then((module) => ({ default: module.TasksBoardPage })));
const HealthDashboardPage = lazy(() =>
  import("../src/pages/health/HealthDashboardPage").then((module) => ({ default: module.HealthDashboardPage })),
);
const FinanceDashboardPage = lazy(() =>
  import("../src/pages/finance/FinanceDashboardPage").then((module) => ({ default: module.FinanceDashboardPage })),
);

declare global {
  interface Window {
    /** The last navigation, for tests that follow the route state handed on. */
    __lastNavigation?: { path: string; options?: NavigateOptions };
  }
}

function currentPath() {
  return window.location.hash.replace(/^#/, "") || "/";
}

function route(path: string): { page: ComponentType | null; params: Record<string, string> } {
  const note = /^\/notes\/([^/]+)$/.exec(path);
  if (note) return { page: NoteEditorPage, params: { id: decodeURIComponent(note[1]) } };
  const pages: Record<string, ComponentType> = {
    "/": HomeScreen,
    "/notes": NotesListPage,
    "/tasks": TasksBoardPage,
    "/health": HealthDashboardPage,
    "/finances": FinanceDashboardPage,
  };
  return { page: pages[path] ?? null, params: {} };
}

function Harness() {
  const [path, setPath] = useState(currentPath);
  useEffect(() => {
    const onHashChange = () => setPath(currentPath());
    window.addEventListener("hashchange", onHashChange);
    return () => window.removeEventListener("hashchange", onHashChange);
  }, []);
  const navigation = useMemo(
    () => ({
      navigate: (to: string, options?: NavigateOptions) => {
        window.__lastNavigation = { path: to, options };
        if (options?.replace) window.history.replaceState(null, "", `#${to}`);
        else window.history.pushState(null, "", `#${to}`);
        setPath(to);
      },
      params: route(path).params,
    }),
    [path],
  );
  const { page: Page } = route(path);
  return (
    <PageNavigationProvider value={navigation}>
      <main data-route={path} style={{ height: "100vh" }}>
        <Suspense fallback={<p>Loading…</p>}>{Page ? <Page /> : <p data-testid="other-route">Route: {path}</p>}</Suspense>
      </main>
    </PageNavigationProvider>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nProvider>
      <TooltipProvider>
        <Harness />
      </TooltipProvider>
    </I18nProvider>
  </StrictMode>,
);
