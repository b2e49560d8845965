import { createContext, useContext, type ReactNode } from "react";

export interface NavigateOptions {
  /** Replaces the current history entry instead of pushing one. */
  replace?: boolean;
  /** Route state handed to the page navigated to. */
  state?: unknown;
}

/** What the pages need of the application's router: navigation and the current route's parameters. */
export interface PageNavigation {
  navigate: (path: string, options?: NavigateOptions) => void;
  params: Readonly<Record<string, string | undefined>>;
}

const PageNavigationContext = createContext<PageNavigation | null>(null);

/** Given by the application's routes (or a test harness) around each page. */
export function PageNavigationProvider({ value, children }: { value: PageNavigation; children: ReactNode }) {
  return <PageNavigationContext.Provider value={value}>{children}</PageNavigationContext.Provider>;
}

export function usePageNavigation(): PageNavigation {
  const navigation = useContext(PageNavigationContext);
  if (!navigation) throw new Error("usePageNavigation must be used inside PageNavigationProvider");
  return navigation;
}
