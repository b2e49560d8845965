// What the hub and research pages need from the rest of the web UI besides the service client: the
// signed-in user's id and the opener. Tests give their own.
import { useAuth } from "@clerk/react";
import { openUrl } from "@/shell/api/opener";

export interface ServicePorts {
  /** Opens a URL in the default browser through the shell's opener. */
  openUrl: (url: string) => Promise<void>;
  /** Hook: the signed-in user's id, null while signed out. */
  useUserId: () => string | null;
}

function useSdkUserId(): string | null {
  return useAuth().userId ?? null;
}

const defaults: ServicePorts = {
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
