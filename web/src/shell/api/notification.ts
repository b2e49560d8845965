// Desktop notifications. The desktop asks nothing before showing them, so permission is always
// granted.
import { invoke } from "./invoke";

export interface NotificationOptions {
  title: string;
  body?: string;
  icon?: string;
}

export function isPermissionGranted(): Promise<boolean> {
  return invoke("plugin:notification|is_permission_granted");
}

export function requestPermission(): Promise<NotificationPermission> {
  return invoke("plugin:notification|request_permission");
}

export async function sendNotification(options: NotificationOptions | string): Promise<void> {
  const o = typeof options === "string" ? { title: options } : options;
  await invoke("plugin:notification|notify", { options: o });
}
