// The integrations the hub offers, in the order shown. Each icon is a simple pictogram of what the
// service does, drawn here in the service's colour (a letter for one without a pictogram); the
// three with dark artwork have a light and a dark variant.
import type { ComponentType, ReactNode } from "react";
import { useAppearance } from "@/shell/ui/use-appearance";
import type { Integration, IntegrationCategory } from "./types";

// Pictograms on a 24-unit tile, drawn in the foreground colour.
const GLYPHS: Record<string, (fg: string) => ReactNode> = {
  slack: (fg) => (
    <path d="M10 6 8.5 18M15.5 6 14 18M6.5 10h11.5M6 14h11.5" stroke={fg} strokeWidth="1.8" strokeLinecap="round" fill="none" />
  ),
  gmail: (fg) => (
    <g stroke={fg} strokeWidth="1.6" fill="none" strokeLinejoin="round">
      <rect x="5" y="7" width="14" height="10" rx="1.5" />
      <path d="m5.5 8 6.5 5 6.5-5" />
    </g>
  ),
  gcal: (fg) => (
    <g stroke={fg} strokeWidth="1.6" fill="none" strokeLinecap="round">
      <rect x="5" y="6.5" width="14" height="12" rx="1.5" />
      <path d="M5 10.5h14M9 5v3M15 5v3" />
    </g>
  ),
  linear: (fg) => (
    <path d="M6 13l5 5M6 9.5l8.5 8.5M7.5 7l9.5 9.5M10.5 6 18 13.5" stroke={fg} strokeWidth="1.6" strokeLinecap="round" fill="none" />
  ),
  notion: (fg) => (
    <g stroke={fg} strokeWidth="1.6" fill="none" strokeLinejoin="round">
      <rect x="6" y="5" width="12" height="14" rx="1.5" />
      <path d="M9.5 15.5v-7l5 7v-7" />
    </g>
  ),
  github: (fg) => (
    <g stroke={fg} strokeWidth="1.6" fill="none" strokeLinecap="round">
      <circle cx="8.5" cy="6.5" r="1.8" />
      <circle cx="8.5" cy="17.5" r="1.8" />
      <circle cx="15.5" cy="9" r="1.8" />
      <path d="M8.5 8.3v7.4M15.5 10.8c0 3-7 2-7 4.9" />
    </g>
  ),
  spotify: (fg) => (
    <path
      d="M7 10c3.5-1.2 7-.9 10 .8M7.6 13.2c3-.9 5.8-.6 8.4.7M8.2 16.2c2.4-.6 4.5-.4 6.6.5"
      stroke={fg}
      strokeWidth="1.7"
      strokeLinecap="round"
      fill="none"
    />
  ),
  todoist: (fg) => (
    <path d="m6.5 12.5 3.5 3.5 7.5-8" stroke={fg} strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" fill="none" />
  ),
  trello: (fg) => (
    <g fill={fg}>
      <rect x="6" y="6" width="5" height="11" rx="1" />
      <rect x="13" y="6" width="5" height="7" rx="1" />
    </g>
  ),
  atlassian: (fg) => <path d="M5.5 18 12 6l6.5 12h-4.5L12 14l-2 4z" fill={fg} />,
  discord: (fg) => (
    <g fill="none" stroke={fg} strokeWidth="1.6" strokeLinejoin="round">
      <path d="M6 16.5V9a3 3 0 0 1 3-3h6a3 3 0 0 1 3 3v7.5l-2.5-1.5H9z" />
      <circle cx="10" cy="11" r="0.9" fill={fg} />
      <circle cx="14" cy="11" r="0.9" fill={fg} />
    </g>
  ),
  vercel: (fg) => <path d="M12 6.5 18.5 17.5h-13z" fill={fg} />,
  gdrive: (fg) => (
    <path
      d="M9.5 6h5l5 8.5-2.5 4H7l-2.5-4z M9.5 6 12 10.5M14.5 6 7 18.5M19.5 14.5h-10"
      stroke={fg}
      strokeWidth="1.4"
      strokeLinejoin="round"
      fill="none"
    />
  ),
  dropbox: (fg) => (
    <path
      d="m8.5 6 3.5 2.3-3.5 2.3L5 8.3zM15.5 6 19 8.3l-3.5 2.3L12 8.3zM8.5 10.6l3.5 2.3-3.5 2.3L5 12.9zM15.5 10.6l3.5 2.3-3.5 2.3-3.5-2.3zM8.8 16.2 12 18.3l3.2-2.1"
      fill={fg}
    />
  ),
  shopify: (fg) => (
    <g stroke={fg} strokeWidth="1.6" fill="none" strokeLinejoin="round">
      <path d="M6.5 9h11l-1 9.5h-9z" />
      <path d="M9.5 9V7.5a2.5 2.5 0 0 1 5 0V9" strokeLinecap="round" />
    </g>
  ),
  x: (fg) => <path d="m7 6.5 10 11M17 6.5l-10 11" stroke={fg} strokeWidth="2" strokeLinecap="round" />,
};

function badge(
  letter: string,
  background: string,
  foreground = "#fff",
  glyph?: (fg: string) => ReactNode,
): ComponentType<{ className?: string }> {
  function Badge({ className }: { className?: string }) {
    return (
      <svg viewBox="0 0 24 24" className={className ?? "size-6"} aria-hidden="true">
        <rect width="24" height="24" rx="6" fill={background} />
        {glyph ? (
          glyph(foreground)
        ) : (
          <text x="12" y="16.5" textAnchor="middle" fontSize="12" fontWeight="700" fontFamily="sans-serif" fill={foreground}>
            {letter}
          </text>
        )}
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
  const glyph = GLYPHS[id];
  return dual
    ? {
        id,
        toolkit,
        name,
        description,
        category,
        IconLight: badge(letter, colour, "#fff", glyph),
        IconDark: badge(letter, "#f5f5f5", colour, glyph),
      }
    : { id, toolkit, name, description, category, Icon: badge(letter, colour, "#fff", glyph) };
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
