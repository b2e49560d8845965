// What the hub, research and image pages need from the rest of the web UI: the service base URL,
// the bearer header, the signed-in user's id and the opener. Tests give their own.
import { useAuth } from "@clerk/react";
import { openUrl } from "@/shell/api/opener";
import { SERVICE_BASE_URL } from "@/shell/settings";
import { getAuthHeaders } from "./auth-token";
import { trimBaseUrl } from "./base-url";

export interface ServicePorts {
  serviceBaseUrl: () => string;
  getAuthHeaders: () => Promise<Record<string, string>> | Record<string, string>;
  /** Opens a URL in the default browser through the shell's opener. */
  openUrl: (url: string) => Promise<void>;
  /** Hook: the signed-in user's id, null while signed out. */
  useUserId: () => string | null;
}

function useSdkUserId(): string | null {
  return useAuth().userId ?? null;
}

const defaults: ServicePorts = {
  serviceBaseUrl: () => SERVICE_BASE_URL,
  getAuthHeaders,
  openUrl,
  useUserId: useSdkUserId,
};

let ports: ServicePorts = { ...defaults };

export function servicePorts(): ServicePorts {
  return ports;
}

export function configureServicePorts(next: Partial<ServicePorts>): void {
  ports = { ...ports, ...next };
}

export function resetServicePorts(): void {
  ports = { ...defaults };
}

export function serviceUrl(path: string): string {
  return `${trimBaseUrl(ports.serviceBaseUrl())}${path}`;
}

/** "Content-Type" JSON and the bearer header (none without a session). */
export async function serviceHeaders(): Promise<Record<string, string>> {
  return { "Content-Type": "application/json", ...(await ports.getAuthHeaders()) };
}
