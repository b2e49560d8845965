import { useEffect } from "react";
import { toast } from "@/shell/toaster";
import { getVersion } from "@/shell/api/app";
import { isShell } from "@/shell/api/core";
import { openUrl } from "@/shell/api/opener";
import { useI18n, type TranslateFn } from "@/shell/i18n";
import { isNewerVersion, isValidUpdateManifest, UPDATE_MANIFEST_URL } from "./manifest";

export const UPDATE_NOTIFIER_KEY = "ulmio:update-notifier";
export const FIRST_CHECK_DELAY_MS = 10_000;
export const CHECK_INTERVAL_MS = 86_400_000;
export const REQUEST_TIMEOUT_MS = 5_000;
export const SNOOZE_MS = 432_000_000;

export interface UpdateNotifierState {
  lastCheckedAt?: number;
  snoozedVersion?: string;
  snoozedUntil?: number;
}

export function readUpdateState(): UpdateNotifierState {
  try {
    const raw = localStorage.getItem(UPDATE_NOTIFIER_KEY);
    if (raw === null) return {};
    const value: unknown = JSON.parse(raw);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

function writeUpdateState(state: UpdateNotifierState) {
  try {
    localStorage.setItem(UPDATE_NOTIFIER_KEY, JSON.stringify(state));
  } catch {
    // A full or refused storage only means the next trigger checks again.
  }
}

function snooze(version: string) {
  writeUpdateState({ ...readUpdateState(), snoozedVersion: version, snoozedUntil: Date.now() + SNOOZE_MS });
}

// One check at a time for the whole page, whatever mounted it.
let checkInFlight = false;

/** For tests: a page starts with no check in flight. */
export function resetUpdateCheckForTests() {
  checkInFlight = false;
}

export async function checkForUpdate(t: TranslateFn, cancelled: () => boolean): Promise<void> {
  const checkTime = Date.now();
  const state = readUpdateState();
  if (checkInFlight || checkTime - (state.lastCheckedAt ?? 0) < CHECK_INTERVAL_MS) return;
  checkInFlight = true;
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), REQUEST_TIMEOUT_MS);
  try {
    const response = await fetch(UPDATE_MANIFEST_URL, {
      cache: "no-store",
      headers: { Accept: "application/json" },
      signal: abort.signal,
    });
    writeUpdateState({ ...state, lastCheckedAt: checkTime });
    if (!response.ok || cancelled()) return;
    const manifest: unknown = await response.json();
    if (!isValidUpdateManifest(manifest)) return;
    const running = await getVersion();
    if (!isNewerVersion(manifest.version, running)) return;
    const now = readUpdateState();
    if (now.snoozedVersion === manifest.version && (now.snoozedUntil ?? 0) > checkTime) return;
    if (cancelled()) return;
    toast(t("updates.available", { version: manifest.version }), {
      id: `ulmio-update-${manifest.version}`,
      description: t("updates.description"),
      duration: Infinity,
      action: {
        label: t("updates.download"),
        onClick: () => {
          snooze(manifest.version);
          openUrl(manifest.downloadUrl).catch(() => {});
        },
      },
      cancel: { label: t("updates.later"), onClick: () => snooze(manifest.version) },
    });
  } catch {
    // No connection, the time-out, a body that is not JSON: the next trigger tries again.
  } finally {
    clearTimeout(timer);
    checkInFlight = false;
  }
}

/** Tells, at most once a day, that a newer version has been published. Renders nothing. */
export function UpdateNotifier() {
  const { t } = useI18n();
  useEffect(() => {
    if (!isShell()) return;
    let cancelled = false;
    const run = () => void checkForUpdate(t, () => cancelled);
    const first = setTimeout(run, FIRST_CHECK_DELAY_MS);
    const daily = setInterval(run, CHECK_INTERVAL_MS);
    return () => {
      cancelled = true;
      clearTimeout(first);
      clearInterval(daily);
    };
  }, [t]);
  return null;
}
