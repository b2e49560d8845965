import { useMemo, type ComponentType } from "react";
import { useNavigate, useParams } from "react-router";
import { useUser } from "@clerk/react";
import { toast } from "@/shell/toaster";
import { connectHomeSources } from "./home-sources";
import { PageNavigationProvider, type NavigateOptions, type PageNavigation } from "./navigation";
import { connectPageToaster } from "./notify";

let connected = false;

/** Joins the pages to the application once, when the first page is drawn inside the routes. */
function connectToApplication() {
  if (connected) return;
  connected = true;
  connectPageToaster(({ kind, title, description, position }) => {
    toast[kind](title, { description, position });
  });
  connectHomeSources({ useFirstName: () => useUser().user?.firstName });
}

/** A page as the application's routes show it: navigation and parameters from the router. */
export function routedPage(Page: ComponentType, name: string): ComponentType {
  function RoutedPage() {
    connectToApplication();
    const navigate = useNavigate();
    const params = useParams();
    const value = useMemo<PageNavigation>(
      () => ({
        navigate: (path: string, options?: NavigateOptions) => void navigate(path, { replace: options?.replace, state: options?.state }),
        params,
      }),
      [navigate, params],
    );
    return (
      <PageNavigationProvider value={value}>
        <Page />
      </PageNavigationProvider>
    );
  }
  RoutedPage.displayName = `Routed(${name})`;
  return RoutedPage;
}
