// The hub page: connect outside services and edit what the assistant remembers.
import { useMemo, useState, type KeyboardEvent } from "react";
import { Pencil, Plus, Search, Trash2 } from "lucide-react";
import logomark from "@/shell/assets/logomark.svg";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { Input } from "@/shell/ui/input";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/shell/ui/tabs";
import { Textarea } from "@/shell/ui/textarea";
import { cn } from "@/shell/ui/cn";
import { IntegrationCatalogue, IntegrationIcon, uncataloguedIntegration } from "./catalogue";
import { useConnectFlow } from "./connect-flow";
import {
  useCreateMemory,
  useDeleteMemory,
  useDisconnectIntegration,
  useIntegrationConnections,
  useMemories,
  useUpdateMemory,
} from "./queries";
import type { Integration, IntegrationCategory, MemoryEntry } from "./types";

const CHIPS: ReadonlyArray<{ label: string; category: IntegrationCategory | null }> = [
  { label: "All", category: null },
  { label: "Comms", category: "communication" },
  { label: "Productivity", category: "productivity" },
  { label: "Dev", category: "developer" },
  { label: "Media", category: "media" },
  { label: "Storage", category: "storage" },
];

export default function MindScreen() {
  const { t } = useI18n();
  const connections = useIntegrationConnections();
  const memories = useMemories();
  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-6 p-6">
      <header>
        <h1 className="text-2xl font-semibold">{t("nav.hub")}</h1>
        <p className="text-muted-foreground">{t("mind.subtitle")}</p>
      </header>
      <Tabs defaultValue="connections">
        <TabsList>
          <TabsTrigger value="connections">
            {t("mind.connections")} <span className="ml-1 text-muted-foreground">{connections.data?.length ?? 0}</span>
          </TabsTrigger>
          <TabsTrigger value="memory">
            {t("mind.memory")} <span className="ml-1 text-muted-foreground">{memories.data?.length ?? 0}</span>
          </TabsTrigger>
        </TabsList>
        <TabsContent value="connections">
          <ConnectionsTab />
        </TabsContent>
        <TabsContent value="memory">
          <MemoryTab />
        </TabsContent>
      </Tabs>
    </div>
  );
}

function ConnectionsTab() {
  const { t } = useI18n();
  const connections = useIntegrationConnections();
  const connect = useConnectFlow();
  const disconnect = useDisconnectIntegration();
  const [category, setCategory] = useState<IntegrationCategory | null>(null);
  const [search, setSearch] = useState("");

  const connectionIds = useMemo(() => {
    const map = new Map<string, string>();
    for (const c of connections.data ?? []) map.set(String(c.toolkit).toLowerCase(), c.id);
    return map;
  }, [connections.data]);

  const entries = useMemo(() => {
    const known = new Set(IntegrationCatalogue.map((e) => e.toolkit));
    const extra = (connections.data ?? [])
      .filter((c) => !known.has(String(c.toolkit).toLowerCase()))
      .map((c) => uncataloguedIntegration(String(c.toolkit)));
    const needle = search.trim().toLowerCase();
    return [...IntegrationCatalogue, ...extra].filter(
      (e) => (category === null || e.category === category) && e.name.toLowerCase().includes(needle),
    );
  }, [connections.data, category, search]);

  const connected = entries.filter((e) => connectionIds.has(e.toolkit.toLowerCase()));
  const available = entries.filter((e) => !connectionIds.has(e.toolkit.toLowerCase()));

  const row = (entry: Integration, connectionId: string | undefined) => {
    const phase = connect.phaseOf(entry.toolkit);
    const opening = phase.kind === "opening";
    return (
      <li key={`${entry.id}:${connectionId ?? ""}`} className="flex items-center gap-3 rounded-lg border p-3" data-testid="integration-row">
        <IntegrationIcon entry={entry} className="size-8" />
        <div className="min-w-0 flex-1">
          <div className="font-medium">{entry.name}</div>
          <div className="truncate text-sm text-muted-foreground">{entry.description}</div>
          {connectionId === undefined && phase.kind === "failed" && (
            <p role="alert" className="text-sm text-destructive">
              {t("mind.connectFailed", { name: entry.name, message: phase.message })}
            </p>
          )}
        </div>
        {connectionId !== undefined ? (
          <Button
            variant="outline"
            size="sm"
            disabled={disconnect.isPending && disconnect.variables === connectionId}
            onClick={() => disconnect.mutate(connectionId)}
          >
            {disconnect.isPending && disconnect.variables === connectionId ? "Disconnecting…" : "Disconnect"}
          </Button>
        ) : (
          <Button size="sm" disabled={opening} onClick={() => connect.start(entry.toolkit)}>
            {opening ? "Connecting…" : "Connect"}
          </Button>
        )}
      </li>
    );
  };

  return (
    <div className="flex flex-col gap-4 pt-4">
      <div className="flex items-center gap-4 rounded-xl border p-4">
        <div className="relative size-16 shrink-0" aria-hidden="true" data-slot="hub-illustration">
          <img src={logomark} alt="" className="absolute inset-4 size-8" data-slot="product-logo" />
          <div data-slot="orbit" className="absolute inset-0 motion-safe:animate-[ulmio-orbit_4s_ease-out_1]">
            {IntegrationCatalogue.slice(0, 4).map((e, i) => (
              <div key={e.id} className={cn("absolute", ["left-0 top-0", "right-0 top-0", "left-0 bottom-0", "right-0 bottom-0"][i])}>
                <div className="motion-safe:animate-[ulmio-orbit-upright_4s_ease-out_1]">
                  <IntegrationIcon entry={e} className="size-5" />
                </div>
              </div>
            ))}
          </div>
        </div>
        <p className="text-sm">
          Just say <em>“Connect my Slack”</em> — Ulmio handles the auth flow. Or manage everything below manually.
        </p>
      </div>
      <div className="relative">
        <Search className="absolute left-3 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" />
        <Input className="pl-9" placeholder={t("mind.searchIntegrations")} value={search} onChange={(e) => setSearch(e.target.value)} />
      </div>
      <div className="flex flex-wrap gap-2">
        {CHIPS.map((chip) => (
          <Button
            key={chip.label}
            size="sm"
            variant={category === chip.category ? "default" : "outline"}
            aria-pressed={category === chip.category}
            onClick={() => setCategory(chip.category)}
          >
            {chip.label}
          </Button>
        ))}
      </div>
      {connections.error ? (
        <p role="alert" className="text-destructive">
          Failed to load connections: {connections.error.message}
        </p>
      ) : connections.isLoading ? (
        <p>Loading connections…</p>
      ) : entries.length === 0 ? (
        <p>No integrations matching “{search}”</p>
      ) : null}
      {connected.length > 0 && (
        <section aria-label="Connected">
          <h2 className="mb-2 text-sm font-semibold">
            Connected <span className="text-muted-foreground">{connected.length}</span>
          </h2>
          <ul className="flex flex-col gap-2">{connected.map((e) => row(e, connectionIds.get(e.toolkit.toLowerCase())))}</ul>
        </section>
      )}
      {available.length > 0 && (
        <section aria-label="Available">
          <h2 className="mb-2 text-sm font-semibold">
            Available <span className="text-muted-foreground">{available.length}</span>
          </h2>
          <ul className="flex flex-col gap-2">{available.map((e) => row(e, undefined))}</ul>
        </section>
      )}
      <p className="text-sm text-muted-foreground">+ 1000 more available · Just say “Connect my…”</p>
    </div>
  );
}

function byNewest(a: MemoryEntry, b: MemoryEntry): number {
  const ta = a.updated_at ? Date.parse(a.updated_at) : NaN;
  const tb = b.updated_at ? Date.parse(b.updated_at) : NaN;
  if (Number.isNaN(ta)) return Number.isNaN(tb) ? 0 : 1;
  if (Number.isNaN(tb)) return -1;
  return tb - ta;
}

function saveKeys(event: KeyboardEvent, save: () => void, cancel: () => void) {
  if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
    event.preventDefault();
    save();
  } else if (event.key === "Escape") {
    event.preventDefault();
    cancel();
  }
}

function MemoryTab() {
  const { t } = useI18n();
  const memories = useMemories();
  const create = useCreateMemory();
  const [adding, setAdding] = useState(false);
  const [draft, setDraft] = useState("");
  const sorted = useMemo(() => [...(memories.data ?? [])].sort(byNewest), [memories.data]);

  const save = () => {
    const text = draft.trim();
    if (!text || create.isPending) return;
    create.mutate(text, {
      onSuccess: () => {
        setDraft("");
        setAdding(false);
      },
    });
  };
  const cancel = () => {
    setAdding(false);
    setDraft("");
  };

  return (
    <div className="flex flex-col gap-3 pt-4">
      {adding ? (
        <div className="flex flex-col gap-2 rounded-xl border p-3">
          <Textarea
            autoFocus
            rows={3}
            placeholder={t("mind.memoryPlaceholder")}
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
            onKeyDown={(e) => saveKeys(e, save, cancel)}
          />
          <div className="flex justify-end gap-2">
            <Button variant="ghost" onClick={cancel}>
              {t("common.cancel")}
            </Button>
            <Button disabled={!draft.trim() || create.isPending} onClick={save}>
              {create.isPending ? t("common.loading") : t("common.save")}
            </Button>
          </div>
        </div>
      ) : (
        <button
          type="button"
          className="flex items-center gap-3 rounded-xl border border-dashed p-3 text-left"
          onClick={() => setAdding(true)}
        >
          <Plus className="size-5" />
          <span className="flex-1">
            <span className="block font-medium">{t("mind.addMemory")}</span>
            <span className="block text-sm text-muted-foreground">{t("mind.addMemoryDescription")}</span>
          </span>
          <kbd className="text-xs text-muted-foreground">Ctrl Enter</kbd>
        </button>
      )}
      {memories.error ? (
        <p role="alert" className="text-destructive">
          Failed to load memories: {memories.error.message}
        </p>
      ) : memories.isLoading ? (
        <p>Loading memories…</p>
      ) : sorted.length === 0 ? (
        <p>No memories yet — they'll grow as you chat.</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {sorted.map((m) => (
            <MemoryCard key={m.id} memory={m} />
          ))}
        </ul>
      )}
    </div>
  );
}

function relativeAge(iso: string, format: (value: number, unit: Intl.RelativeTimeFormatUnit) => string): string | null {
  const then = Date.parse(iso);
  if (Number.isNaN(then)) return null;
  const seconds = Math.round((then - Date.now()) / 1000);
  const steps: Array<[Intl.RelativeTimeFormatUnit, number]> = [
    ["year", 31_536_000],
    ["month", 2_592_000],
    ["day", 86_400],
    ["hour", 3_600],
    ["minute", 60],
  ];
  for (const [unit, size] of steps) {
    if (Math.abs(seconds) >= size) return format(Math.round(seconds / size), unit);
  }
  return format(seconds, "second");
}

function MemoryCard({ memory }: { memory: MemoryEntry }) {
  const { t, formatRelativeTime } = useI18n();
  const update = useUpdateMemory();
  const remove = useDeleteMemory();
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(memory.content);
  const shown = editing ? draft : memory.content;

  const save = () => {
    const text = draft.trim();
    if (text && text !== memory.content) update.mutate({ id: memory.id, content: text });
    setEditing(false);
  };
  const cancel = () => setEditing(false);

  return (
    <li className="group flex flex-col gap-2 rounded-xl border p-3" data-testid="memory-card">
      {editing ? (
        <>
          <Textarea
            autoFocus
            rows={3}
            placeholder={t("mind.memoryPlaceholder")}
            value={shown}
            onChange={(e) => setDraft(e.target.value)}
            onKeyDown={(e) => saveKeys(e, save, cancel)}
          />
          <div className="flex justify-end gap-2">
            <Button variant="ghost" onClick={cancel}>
              Cancel
            </Button>
            <Button onClick={save}>Save</Button>
          </div>
        </>
      ) : (
        <div className="flex items-start gap-2">
          <div className="min-w-0 flex-1">
            <p className="whitespace-pre-wrap break-words">{memory.content}</p>
            {memory.updated_at && <p className="text-xs text-muted-foreground">{relativeAge(memory.updated_at, formatRelativeTime)}</p>}
          </div>
          <div className="flex gap-1 opacity-0 transition-opacity group-hover:opacity-100 group-focus-within:opacity-100">
            <Button
              variant="ghost"
              size="icon"
              aria-label={t("common.edit")}
              onClick={() => {
                setDraft(memory.content);
                setEditing(true);
              }}
            >
              <Pencil className="size-4" />
            </Button>
            <Button variant="ghost" size="icon" aria-label={t("common.delete")} onClick={() => remove.mutate(memory.id)}>
              <Trash2 className="size-4" />
            </Button>
          </div>
        </div>
      )}
    </li>
  );
}
