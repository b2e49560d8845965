// What a new conversation shows: the logo, a question and a few ways to start.
import { CalendarCheck, Globe, Laptop, Search } from "lucide-react";
import { Button } from "@/shell/ui/button";
import { Icon } from "@/shell/ui/icon";

export const ChatSuggestions = [
  { title: "Plan my day", prompt: "Help me plan my day and prioritize what matters most.", icon: CalendarCheck },
  { title: "Research a topic", prompt: "Research a topic with reliable sources and give me a concise brief.", icon: Search },
  { title: "Work with my computer", prompt: "Help me with a task involving files and apps on this computer.", icon: Laptop },
  { title: "Handle a browser task", prompt: "Take care of a multi-step task in the browser for me.", icon: Globe },
] as const;

export function UlmioLogo({ className }: { className?: string }) {
  return (
    <svg role="img" aria-label="Ulmio" viewBox="0 0 48 48" className={className}>
      <rect width="48" height="48" rx="14" className="fill-primary" />
      <path d="M15 14v12a9 9 0 0 0 18 0V14" fill="none" strokeWidth="4.5" strokeLinecap="round" className="stroke-primary-foreground" />
    </svg>
  );
}

export function ChatEmptyState({ onSuggestion }: { onSuggestion: (prompt: string) => void }) {
  return (
    <div
      data-slot="chat-empty-state"
      className="mx-auto flex h-full max-w-xl flex-col items-center justify-center gap-4 px-6 text-center animate-in fade-in duration-250"
    >
      <UlmioLogo className="size-12" />
      <h2 className="text-xl font-semibold">What can I help with?</h2>
      <p className="text-sm text-muted-foreground">Ask a question, work with your computer, or let Ulmio handle a longer task.</p>
      <div className="grid w-full grid-cols-1 gap-2 sm:grid-cols-2">
        {ChatSuggestions.map((suggestion) => (
          <Button
            key={suggestion.title}
            type="button"
            variant="outline"
            className="justify-start"
            onClick={() => onSuggestion(suggestion.prompt)}
          >
            <Icon icon={suggestion.icon} />
            {suggestion.title}
          </Button>
        ))}
      </div>
    </div>
  );
}
