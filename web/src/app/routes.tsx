import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { Navigate, Route, Routes } from "react-router";
import { SignedOutOnly, useAuthSdk } from "@/signin";
import { AppShell } from "./app-shell";
import { RouteSuspense } from "./route-suspense";
import { SignInRoutePage, SignUpRoutePage } from "./sign-in-pages";

// Pages load when first visited. Each line names the module of one page.
const HomeScreen = lazy(() => import("@/pages/home/HomeScreen"));
const NotesListPage = lazy(() => import("@/pages/notes/NotesListPage"));
const NoteEditorPage = lazy(() => import("@/pages/notes/NoteEditorPage"));
const TasksBoardPage = lazy(() => import("@/pages/tasks/TasksBoardPage"));
const HealthDashboardPage = lazy(() => import("@/pages/health/HealthDashboardPage"));
const FinanceDashboardPage = lazy(() => import("@/pages/finance/FinanceDashboardPage"));
const MindScreen = lazy(() => import("@/hub/mind-screen"));
const ResearchScreen = lazy(() => import("@/research/research-screen"));
const OnboardingScreen = lazy(() => import("@/pages/onboarding/onboarding-screen"));
const SettingsScreen = lazy(() => import("@/pages/settings/settings-screen"));
const ImageScreen = lazy(() => import("@/image/image-screen"));

function page(Page: LazyExoticComponent<ComponentType>) {
  return (
    <RouteSuspense>
      <Page />
    </RouteSuspense>
  );
}

/** The signed-in layout for a signed-in user; a signed-out one goes to "/sign-in". */
function SignedInShell() {
  const { isLoaded, isSignedIn } = useAuthSdk();
  if (!isLoaded) return null;
  if (!isSignedIn) return <Navigate to="/sign-in" replace />;
  return <AppShell />;
}

export function AppRoutes() {
  return (
    <Routes>
      <Route
        path="/sign-in"
        element={
          <SignedOutOnly>
            <SignInRoutePage />
          </SignedOutOnly>
        }
      />
      <Route
        path="/sign-up"
        element={
          <SignedOutOnly>
            <SignUpRoutePage />
          </SignedOutOnly>
        }
      />
      <Route path="/" element={<SignedInShell />}>
        <Route index element={page(HomeScreen)} />
        <Route path="notes" element={page(NotesListPage)} />
        <Route path="notes/:id" element={page(NoteEditorPage)} />
        <Route path="tasks" element={page(TasksBoardPage)} />
        <Route path="health" element={page(HealthDashboardPage)} />
        <Route path="finances" element={page(FinanceDashboardPage)} />
        <Route path="mind" element={page(MindScreen)} />
        <Route path="research" element={page(ResearchScreen)} />
        <Route path="agent" element={null} />
        <Route path="onboarding" element={page(OnboardingScreen)} />
        <Route path="settings" element={page(SettingsScreen)} />
        <Route path="image" element={page(ImageScreen)} />
        <Route path="*" element={null} />
      </Route>
    </Routes>
  );
}
