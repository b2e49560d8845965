// The companion panel's face inside the main window: the controller that opens and closes it and
// the preferences the settings page edits. The panel's own page starts from ./page.
export { CompanionController, COMPANION_CLOSED_EVENT } from "./controller";
export { useCompanionPreferencesStore, COMPANION_PREFERENCES_KEY, type CompanionPreferences } from "./preferences";
