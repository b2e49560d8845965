import { BookOpen, Brain, FileText, Globe, type LucideIcon } from "lucide-react";

function XLogo({ className }: { className?: string }) {
  return (
    <svg viewBox="0 0 24 24" className={className ?? "size-4"} aria-hidden="true">
      <path fill="currentColor" d="M17.5 3h3l-6.6 7.5L21.7 21h-6.1l-4.8-6.2L5.3 21h-3l7.1-8.1L2 3h6.2l4.3 5.7zm-1 16.2h1.7L7.6 4.7H5.8z" />
    </svg>
  );
}

export interface ResearchMode {
  id: "web" | "x" | "extract" | "crawl" | "deep";
  label: string;
  shortLabel: string;
  description: string;
  hint: string;
  provider: string;
  Icon: LucideIcon | typeof XLogo;
}

export const ResearchModes: readonly ResearchMode[] = [
  {
    id: "web",
    label: "Web",
    shortLabel: "Web",
    description: "Live web answers with cited sources",
    hint: "What is the state of long-term memory in agents?",
    provider: "Perplexity",
    Icon: Globe,
  },
  {
    id: "x",
    label: "X",
    shortLabel: "X",
    description: "Search posts and discussions on X",
    hint: "What are people saying about iOS 26 Liquid Glass?",
    provider: "Grok",
    Icon: XLogo,
  },
  {
    id: "extract",
    label: "Extract",
    shortLabel: "Extract",
    description: "Pull clean content from a URL",
    hint: "https://example.com/blog/an-article",
    provider: "Firecrawl",
    Icon: FileText,
  },
  {
    id: "crawl",
    label: "Crawl",
    shortLabel: "Crawl",
    description: "Walk a site and collect pages",
    hint: "docs.example.com — full reference",
    provider: "Firecrawl",
    Icon: BookOpen,
  },
  {
    id: "deep",
    label: "Deep",
    shortLabel: "Deep",
    description: "Multi-step agentic investigation",
    hint: "Compare LiveKit vs Daily for voice agents",
    provider: "OpenAI",
    Icon: Brain,
  },
];

export const ResearchSuggestions: ReadonlyArray<{ mode: ResearchMode["id"]; query: string }> = [
  { mode: "web", query: "Top headlines today" },
  { mode: "x", query: "AI news on X this week" },
  { mode: "web", query: "Latest on reasoning models" },
  { mode: "deep", query: "YC W26 — top funded" },
  { mode: "web", query: "Macro: Fed rate decision" },
  { mode: "x", query: "Tech layoffs sentiment" },
  { mode: "web", query: "New Anthropic / OpenAI papers" },
  { mode: "deep", query: "Voice agent landscape 2026" },
];

export interface FollowUpAction {
  id: string;
  label: string;
  hint: string;
}

export const FollowUpGroups: ReadonlyArray<{ key: "research.export" | "research.sendTo"; actions: FollowUpAction[] }> = [
  {
    key: "research.export",
    actions: [
      { id: "open", label: "Open in browser", hint: "Launch sources in default browser" },
      { id: "pdf", label: "Save as PDF", hint: "Export full report with sources" },
      { id: "markdown", label: "Save as Markdown", hint: "Plain .md with footnoted sources" },
      { id: "copy", label: "Copy as text", hint: "Plain text to clipboard" },
    ],
  },
  {
    key: "research.sendTo",
    actions: [
      { id: "note", label: "Add to a note", hint: "Insert into Notes module" },
      { id: "memory", label: "Save to memory", hint: "Teach Ulmio a long-term fact" },
    ],
  },
];

export function modeById(id: string): ResearchMode {
  return ResearchModes.find((m) => m.id === id) ?? ResearchModes[0];
}
