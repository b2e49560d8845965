// The personal pages, each loaded lazily by the application's routes.
export { PageNavigationProvider, usePageNavigation, type PageNavigation, type NavigateOptions } from "./shared/navigation";
export { connectPageToaster, type PageToast, type PageToaster } from "./shared/notify";
export { connectHomeSources, type HomeSources } from "./shared/home-sources";

/** The local-storage keys of the four personal modules. */
export const ModuleStorageKeys = ["ulmio:notes", "ulmio:tasks", "ulmio:health", "ulmio:finance"] as const;
