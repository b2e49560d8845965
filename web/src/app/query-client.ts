import { QueryClient } from "@tanstack/react-query";

/** The web UI's one data-fetching cache: fresh for 5 minutes, one retry. */
export const appQueryClient = new QueryClient({
  defaultOptions: { queries: { staleTime: 300_000, retry: 1 } },
});
