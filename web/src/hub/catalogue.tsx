// The integrations the hub offers, in the order shown. Each icon is a lettered badge in the
// service's colour; the three with dark artwork have a light and a dark variant.
import type { ComponentType } from "react";
import { useAppearance } from "@/shell/ui/use-appearance";
import type { Integration, IntegrationCategory } from "./types";

function badge(letter: string, background: string, foreground = "#fff"): ComponentType<{ className?: string }> {
  function Badge({ className }: { className?: string }) {
    return (
      <svg viewBox="0 0 24 24" className={className ?? "size-6"} aria-hidden="true">
        <rect width="24" height="24" rx="6" fill={background} />
        <text x="12" y="16.5" textAnchor="middle" fontSize="12" fontWeight="700" fontFamily="sans-serif" fill={foreground}>
          {letter}
        </text>
      </svg>
    );
  }
  return Badge;
}

function entry(
  id: string,
  toolkit: string,
  name: string,
  description: string,
  category: IntegrationCategory,
  colour: string,
  dual = false,
): Integration {
  const letter = name.charAt(0);
  return dual
    ? { id, toolkit, name, description, category, IconLight: badge(letter, colour), IconDark: badge(letter, "#f5f5f5", colour) }
    : { id, toolkit, name, description, category, Icon: badge(letter, colour) };
}

export const IntegrationCatalogue: readonly Integration[] = [
  entry("slack", "slack", "Slack", "Send messages, read channels, manage status", "communication", "#4A154B"),
  entry("gmail", "gmail", "Gmail", "Read, draft and send emails", "communication", "#EA4335"),
  entry("gcal", "googlecalendar", "Google Calendar", "Schedule events, check availability", "productivity", "#4285F4"),
  entry("linear", "linear", "Linear", "Manage issues, sprints and projects", "developer", "#5E6AD2"),
  entry("notion", "notion", "Notion", "Read and edit your workspace pages", "productivity", "#191919"),
  entry("github", "github", "GitHub", "Manage repos, PRs and issues", "developer", "#181717", true),
  entry("spotify", "spotify", "Spotify", "Control playback, manage playlists", "media", "#1DB954"),
  entry("todoist", "todoist", "Todoist", "Sync tasks across devices", "productivity", "#E44332"),
  entry("trello", "trello", "Trello", "Manage boards and cards", "productivity", "#0052CC"),
  entry("atlassian", "atlassian", "Atlassian", "Jira, Confluence and Bitbucket", "productivity", "#0052CC"),
  entry("discord", "discord", "Discord", "Send DMs and read servers", "communication", "#5865F2"),
  entry("vercel", "vercel", "Vercel", "Deployments, projects and logs", "developer", "#000000", true),
  entry("gdrive", "googledrive", "Google Drive", "Read, create and share files", "storage", "#0F9D58"),
  entry("dropbox", "dropbox", "Dropbox", "Sync your cloud files", "storage", "#0061FF"),
  entry("shopify", "shopify", "Shopify", "Orders, products and customers", "productivity", "#7AB55C"),
  entry("x", "twitter", "X", "Post, search and read DMs", "communication", "#000000", true),
];

export function findIntegration(toolkit: string): Integration | undefined {
  const key = toolkit.toLowerCase();
  return IntegrationCatalogue.find((entry) => entry.toolkit === key);
}

const GENERIC = badge("?", "#6b7280");

/** An entry for a connected service the catalogue does not know. */
export function uncataloguedIntegration(toolkit: string): Integration {
  return {
    id: toolkit,
    toolkit,
    name: toolkit.charAt(0).toUpperCase() + toolkit.slice(1),
    description: "Connected service",
    category: "productivity",
    Icon: GENERIC,
  };
}

export function IntegrationIcon({ entry, className }: { entry: Integration; className?: string }) {
  const appearance = useAppearance();
  if ("Icon" in entry) return <entry.Icon className={className} />;
  const Art = appearance === "dark" ? entry.IconDark : entry.IconLight;
  return <Art className={className} />;
}
