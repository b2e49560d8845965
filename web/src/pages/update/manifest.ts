// The published-version manifest and the rules for trusting it.

/** Where the manifest lives and which domain its download link must lie on. */
export const UPDATE_MANIFEST_URL: string = import.meta.env.VITE_ULMIO_UPDATE_MANIFEST_URL ?? "https://download.ulmio.app/latest.json";
export const DOWNLOAD_DOMAIN: string = import.meta.env.VITE_ULMIO_DOWNLOAD_DOMAIN ?? "ulmio.app";

export interface UpdateManifest {
  version: string;
  downloadUrl: string;
}

const VERSION = /^v?(\d+)\.(\d+)\.(\d+)(?:[-+].*)?$/s;

/** [major, minor, patch] of a version text, or null when the text is no version. */
export function parseVersion(text: string): [number, number, number] | null {
  const match = VERSION.exec(text.trim());
  if (!match) return null;
  return [Number(match[1]), Number(match[2]), Number(match[3])];
}

export function isNewerVersion(candidate: string, current: string): boolean {
  const a = parseVersion(candidate);
  const b = parseVersion(current);
  if (!a || !b) return false;
  for (let i = 0; i < 3; i++) {
    if (a[i] !== b[i]) return a[i] > b[i];
  }
  return false;
}

export function isAllowedDownloadUrl(text: string, domain: string = DOWNLOAD_DOMAIN): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.protocol !== "https:") return false;
  const host = url.hostname.toLowerCase();
  const allowed = domain.toLowerCase();
  return host === allowed || host.endsWith(`.${allowed}`);
}

export function isValidUpdateManifest(value: unknown, domain: string = DOWNLOAD_DOMAIN): value is UpdateManifest {
  if (typeof value !== "object" || value === null) return false;
  const { version, downloadUrl } = value as Record<string, unknown>;
  return (
    typeof version === "string" &&
    parseVersion(version) !== null &&
    typeof downloadUrl === "string" &&
    isAllowedDownloadUrl(downloadUrl, domain)
  );
}
