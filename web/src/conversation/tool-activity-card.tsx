// One tool activity of a reply: what ran, how it went, and on request its input and result.
import { useState } from "react";
import { AlertTriangle, Check } from "lucide-react";
import { Badge } from "@/shell/ui/badge";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { Icon } from "@/shell/ui/icon";
import { Spinner } from "@/shell/ui/spinner";
import type { ToolActivity } from "./types";

/** browser_snapshot → "Browser snapshot", openApp → "Open App". */
export function readableName(name: string): string {
  const spaced = name.replace(/[_-]+/g, " ").replace(/([a-z])([A-Z])/g, "$1 $2");
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

const JSON_LIMIT = 3000;

/** A value as shown in the details: text unchanged, anything else as indented JSON, cut long. */
export function toolValueText(value: unknown): string | undefined {
  if (value === undefined || value === null || value === "") return undefined;
  if (typeof value === "string") return value;
  let json: string | undefined;
  try {
    json = JSON.stringify(value, null, 2);
  } catch {
    json = undefined;
  }
  // eslint-disable-next-line @typescript-eslint/no-base-to-string -- undefined, a function or a symbol: their own text
  if (json === undefined) return String(value);
  return json.length > JSON_LIMIT ? `${json.slice(0, JSON_LIMIT)}\n…` : json;
}

const BADGES = {
  pending: ["Working", "secondary"],
  running: ["Working", "secondary"],
  error: ["Failed", "destructive"],
  stopped: ["Stopped", "outline"],
  complete: ["Done", "outline"],
} as const;

export function ToolActivityCard({ tool }: { tool: ToolActivity }) {
  const [open, setOpen] = useState(false);
  const input = toolValueText(tool.input);
  const output = toolValueText(tool.output);
  const hasDetails = input !== undefined || output !== undefined || !!tool.error;
  const subtitle = tool.detail ?? (tool.stage ? readableName(tool.stage) : undefined);
  const [badgeText, badgeVariant] = BADGES[tool.status];
  const working = tool.status === "pending" || tool.status === "running";
  const warning = tool.status === "error" || tool.status === "stopped";

  return (
    <div
      data-slot="tool-activity-card"
      data-state={tool.status}
      className="w-full rounded-2xl border border-border bg-card px-3 py-2 text-sm"
    >
      <div className="flex items-center gap-2">
        {working ? (
          <Spinner className="size-4 text-muted-foreground" />
        ) : (
          <Icon icon={warning ? AlertTriangle : Check} className={cn("size-4", warning ? "text-destructive" : "text-muted-foreground")} />
        )}
        <div className="min-w-0 flex-1">
          <div className="truncate font-medium">{tool.title ?? readableName(tool.name)}</div>
          {subtitle && <div className="truncate text-xs text-muted-foreground">{subtitle}</div>}
        </div>
        <Badge variant={badgeVariant}>{badgeText}</Badge>
      </div>
      {hasDetails && (
        <>
          <Button type="button" variant="link" size="xs" className="px-0" aria-expanded={open} onClick={() => setOpen((value) => !value)}>
            {open ? "Hide details" : "Show details"}
          </Button>
          {open && (
            <div className="flex flex-col gap-2 pb-1">
              {input !== undefined && <ToolBlock title="Input" text={input} />}
              {output !== undefined && <ToolBlock title="Result" text={output} />}
              {tool.error && <p className="text-xs text-destructive">{tool.error}</p>}
            </div>
          )}
        </>
      )}
    </div>
  );
}

function ToolBlock({ title, text }: { title: string; text: string }) {
  return (
    <div data-slot="tool-activity-block">
      <div className="text-xs font-medium text-muted-foreground">{title}</div>
      <pre className="mt-1 max-h-64 overflow-auto rounded-lg bg-muted p-2 text-xs whitespace-pre-wrap">{text}</pre>
    </div>
  );
}
