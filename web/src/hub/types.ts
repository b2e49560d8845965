import type { ComponentType } from "react";

export interface IntegrationConnection {
  id: string;
  toolkit: string;
  status: string;
}

export interface MemoryEntry {
  id: string;
  content: string;
  updated_at?: string;
}

export type IntegrationCategory = "communication" | "productivity" | "developer" | "media" | "storage";

export type IntegrationIconArt =
  | { Icon: ComponentType<{ className?: string }> }
  | { IconLight: ComponentType<{ className?: string }>; IconDark: ComponentType<{ className?: string }> };

export type Integration = {
  id: string;
  toolkit: string;
  name: string;
  description: string;
  category: IntegrationCategory;
} & IntegrationIconArt;
