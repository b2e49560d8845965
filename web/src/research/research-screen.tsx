// The research page: one question in one of five modes, answered by the service with sources.
import { useEffect, useRef, useState } from "react";
import { ArrowLeft, Check, Copy, Loader2, Plus, X as Close } from "lucide-react";
import { MessageResponse, safeLinkUrl } from "@/shell/ui/markdown";
import { openUrl } from "@/shell/api/opener";
import { writeText } from "@/shell/api/clipboard";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import {
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuLabel,
  DropdownMenuTrigger,
} from "@/shell/ui/dropdown-menu";
import { Textarea } from "@/shell/ui/textarea";
import { runResearch, sourceHost, type ResearchSource } from "./client";
import { FollowUpGroups, ResearchModes, ResearchSuggestions, modeById, type ResearchMode } from "./modes";

interface ResearchRun {
  query: string;
  mode: ResearchMode["id"];
  status: "running" | "done" | "error";
  answer: string;
  sources: ResearchSource[];
  error?: string;
}

const ALL_ACTIONS = FollowUpGroups.flatMap((g) => g.actions);

export default function ResearchScreen() {
  const [mode, setMode] = useState<ResearchMode["id"]>("web");
  const [query, setQuery] = useState("");
  const [actions, setActions] = useState<ReadonlySet<string>>(() => new Set(["pdf"]));
  const [run, setRun] = useState<ResearchRun | null>(null);
  // Each run gets a number; a reply for a run that was left is dropped.
  const currentRun = useRef(0);

  const start = (text: string, modeId: ResearchMode["id"]) => {
    const trimmed = text.trim();
    if (!trimmed) return;
    const id = ++currentRun.current;
    setRun({ query: trimmed, mode: modeId, status: "running", answer: "", sources: [] });
    runResearch(trimmed, modeId).then(
      (reply) => {
        if (currentRun.current === id) setRun((r) => r && { ...r, status: "done", answer: reply.answer, sources: reply.sources });
      },
      (error: unknown) => {
        const message = error instanceof Error && error.message ? error.message : "Research failed";
        if (currentRun.current === id) setRun((r) => r && { ...r, status: "error", error: message });
      },
    );
  };
  const back = () => {
    currentRun.current++;
    setRun(null);
  };

  if (run) return <ResultView run={run} onBack={back} onRetry={() => start(run.query, run.mode)} />;

  return (
    <MainView
      mode={mode}
      setMode={setMode}
      query={query}
      setQuery={setQuery}
      actions={actions}
      setActions={setActions}
      onRun={() => start(query, mode)}
    />
  );
}

function MainView(props: {
  mode: ResearchMode["id"];
  setMode: (m: ResearchMode["id"]) => void;
  query: string;
  setQuery: (q: string) => void;
  actions: ReadonlySet<string>;
  setActions: (a: ReadonlySet<string>) => void;
  onRun: () => void;
}) {
  const { t } = useI18n();
  const { mode, setMode, query, setQuery, actions, setActions, onRun } = props;
  const chosen = modeById(mode);
  const toggle = (id: string) => {
    const next = new Set(actions);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setActions(next);
  };
  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-6 p-6">
      <header>
        <h1 className="text-2xl font-semibold">{t("research.title")}</h1>
        <p className="text-muted-foreground">{t("research.detailedSubtitle")}</p>
      </header>
      <div className="flex flex-col gap-3 rounded-xl border p-4">
        <div role="radiogroup" aria-label="Mode" className="relative flex rounded-lg bg-muted p-1">
          {/* One pill for the chosen mode, sliding under the buttons when the choice changes. */}
          <span
            aria-hidden
            data-slot="mode-pill"
            className="absolute inset-y-1 left-1 rounded-md bg-background shadow transition-transform duration-200 ease-out motion-reduce:transition-none"
            style={{
              width: `calc((100% - 0.5rem) / ${ResearchModes.length})`,
              transform: `translateX(${
                Math.max(
                  0,
                  ResearchModes.findIndex((m) => m.id === mode),
                ) * 100
              }%)`,
            }}
          />
          {ResearchModes.map((m) => (
            <button
              key={m.id}
              type="button"
              role="radio"
              aria-checked={m.id === mode}
              className="relative flex flex-1 basis-0 items-center justify-center gap-1 rounded-md px-2 py-1 text-sm"
              onClick={() => setMode(m.id)}
            >
              <m.Icon className="size-4" />
              {m.shortLabel}
            </button>
          ))}
        </div>
        <Textarea
          rows={2}
          aria-label={t("research.title")}
          placeholder={chosen.hint}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
              e.preventDefault();
              if (query.trim()) onRun();
            }
          }}
        />
        <div className="flex flex-wrap items-center gap-2 text-sm">
          <span className="text-muted-foreground">{t("research.whenDone")}</span>
          {actions.size === 0 ? (
            <span>{t("research.showResult")}</span>
          ) : (
            ALL_ACTIONS.filter((a) => actions.has(a.id)).map((a) => (
              <button
                key={a.id}
                type="button"
                className="flex items-center gap-1 rounded-full border px-2 py-0.5"
                onClick={() => toggle(a.id)}
              >
                {a.label}
                <Close className="size-3" aria-hidden="true" />
              </button>
            ))
          )}
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button variant="ghost" size="sm">
                <Plus className="size-4" />
                {t("research.addAction")}
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent>
              {FollowUpGroups.map((group) => (
                <div key={group.key}>
                  <DropdownMenuLabel>{t(group.key)}</DropdownMenuLabel>
                  {group.actions.map((a) => (
                    <DropdownMenuCheckboxItem
                      key={a.id}
                      checked={actions.has(a.id)}
                      onSelect={(e) => e.preventDefault()}
                      onCheckedChange={() => toggle(a.id)}
                    >
                      <span className="flex flex-col">
                        <span>{a.label}</span>
                        <span className="text-xs text-muted-foreground">{a.hint}</span>
                      </span>
                    </DropdownMenuCheckboxItem>
                  ))}
                </div>
              ))}
            </DropdownMenuContent>
          </DropdownMenu>
        </div>
        <div className="flex items-center justify-between">
          <span className="flex items-center gap-1 text-sm text-muted-foreground">
            <chosen.Icon className="size-4" />
            {t("research.poweredBy", { provider: chosen.provider })}
          </span>
          <Button disabled={!query.trim()} onClick={onRun}>
            {t("research.run")}
          </Button>
        </div>
      </div>
      <section>
        <h2 className="mb-2 text-sm font-semibold">{t("research.try")}</h2>
        <div className="flex flex-wrap gap-2">
          {ResearchSuggestions.map((s) => {
            const m = modeById(s.mode);
            return (
              <Button
                key={s.query}
                variant="outline"
                size="sm"
                onClick={() => {
                  setMode(s.mode);
                  setQuery(s.query);
                }}
              >
                <m.Icon className="size-4" />
                {s.query}
              </Button>
            );
          })}
        </div>
      </section>
      <section>
        <h2 className="mb-2 text-sm font-semibold">{t("research.modes")}</h2>
        <ul className="grid gap-2 sm:grid-cols-2">
          {ResearchModes.map((m) => (
            <li key={m.id}>
              <button type="button" className="flex w-full items-start gap-3 rounded-lg border p-3 text-left" onClick={() => setMode(m.id)}>
                <m.Icon className="mt-0.5 size-5" />
                <span>
                  <span className="block font-medium">{m.label}</span>
                  <span className="block text-sm text-muted-foreground">{m.description}</span>
                  <span className="block text-xs text-muted-foreground">{m.provider}</span>
                </span>
              </button>
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}

function ResultView({ run, onBack, onRetry }: { run: ResearchRun; onBack: () => void; onRetry: () => void }) {
  const { t } = useI18n();
  const provider = modeById(run.mode).provider;
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1_600);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = () => {
    void writeText(run.answer).then(
      () => setCopied(true),
      () => {},
    );
  };
  const open = (url: string) => {
    // Only web pages go to the default browser; a source may name anything.
    const safe = safeLinkUrl(url);
    if (safe && /^https?:/i.test(safe)) void openUrl(safe).catch(() => {});
  };
  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-4 p-6">
      <div className="flex items-center gap-2">
        <Button variant="ghost" size="icon" aria-label={t("common.back")} onClick={onBack}>
          <ArrowLeft className="size-4" />
        </Button>
        <div className="min-w-0 flex-1">
          <h1 className="truncate text-xl font-semibold">{run.query}</h1>
          <p className="text-sm text-muted-foreground">Powered by {provider}</p>
        </div>
        {run.status === "done" && (
          <Button variant="ghost" size="sm" onClick={copy} aria-label={t("research.copyAnswer")}>
            {copied ? <Check className="size-4" /> : <Copy className="size-4" />}
            {t("research.copyAnswer")}
          </Button>
        )}
      </div>
      {run.status === "running" && (
        <div role="status" className="flex flex-col gap-2">
          <p className="flex items-center gap-2">
            <Loader2 className="size-4 animate-spin" />
            Searching the web and reading sources…
          </p>
          {Array.from({ length: 6 }, (_, i) => (
            <div key={i} className="h-3 animate-pulse rounded bg-muted" style={{ width: `${90 - i * 8}%` }} />
          ))}
        </div>
      )}
      {run.status === "error" && (
        <div className="flex flex-col items-start gap-2">
          <p role="alert" className="text-destructive">
            {run.error}
          </p>
          <Button variant="outline" onClick={onRetry}>
            {t("common.retry")}
          </Button>
        </div>
      )}
      {run.status === "done" && (
        <>
          <MessageResponse>{run.answer}</MessageResponse>
          {run.sources.length > 0 && (
            <section aria-label="Sources">
              <h2 className="mb-2 text-sm font-semibold">Sources</h2>
              <ol className="flex flex-col gap-2">
                {run.sources.map((s, i) => (
                  <li key={`${i}:${s.url}`}>
                    <button
                      type="button"
                      className="flex w-full items-start gap-2 rounded-lg border p-2 text-left"
                      onClick={() => open(s.url)}
                    >
                      <span className="text-muted-foreground">{i + 1}</span>
                      <span className="min-w-0">
                        <span className="block truncate font-medium">{s.title}</span>
                        <span className="block truncate text-xs text-muted-foreground">{sourceHost(s.url)}</span>
                      </span>
                    </button>
                  </li>
                ))}
              </ol>
            </section>
          )}
        </>
      )}
    </div>
  );
}
