import type { ReactNode } from "react";
import { BrowserRouter } from "react-router";
import { ClerkProvider } from "@clerk/react";
import type { Clerk } from "@clerk/clerk-js/no-rhc";
import { QueryClientProvider } from "@tanstack/react-query";
import { ClerkSdkPortProvider } from "@/signin";
import { SessionBridge } from "@/shell/service/session";
import { TooltipProvider } from "@/shell/ui/tooltip";
import { RouterNavigationBridge } from "./navigation";
import { UpdateNotifier } from "@/pages/update/update-notifier";
import { appQueryClient } from "./query-client";
import { ThemeProvider } from "@/shell/theme";
import { AppToaster } from "@/shell/toaster";

/** The provider stack of every screen, signed in or not. */
export function AppProviders({ clerk, children }: { clerk: Clerk; children: ReactNode }) {
  return (
    <ClerkProvider Clerk={clerk} publishableKey={clerk.publishableKey} standardBrowser={false}>
      <SessionBridge />
      <ClerkSdkPortProvider clerk={clerk}>
        <QueryClientProvider client={appQueryClient}>
          <ThemeProvider>
            <TooltipProvider delayDuration={0}>
              <BrowserRouter>
                <RouterNavigationBridge />
                {children}
                <UpdateNotifier />
                <AppToaster />
              </BrowserRouter>
            </TooltipProvider>
          </ThemeProvider>
        </QueryClientProvider>
      </ClerkSdkPortProvider>
    </ClerkProvider>
  );
}
