// The image studio: prompts become turns of a history kept on this device.
import { useEffect, useRef, useState } from "react";
import { Copy, Download, ImagePlus, Loader2, MoreHorizontal, Paintbrush, Send, Settings2, Sparkles, X } from "lucide-react";
import { toast } from "@/shell/toaster";
import { writeText } from "@/shell/api/clipboard";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/shell/ui/dialog";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/shell/ui/dropdown-menu";
import { Switch } from "@/shell/ui/switch";
import { Textarea } from "@/shell/ui/textarea";
import { cn } from "@/shell/ui/cn";
import { generateTurn, newTurn, readReferenceFiles, repeatTurn } from "./actions";
import { useImageStore } from "./image-store";
import { MaskEditor } from "./mask-editor";
import { ImagePromptPresets, ImageQualities, ImageSizes, ImageSuggestions, MAX_REFERENCES, REFERENCE_TYPES } from "./options";
import type { ImageBackground, ImageQuality, ImageSize, ImageTurn } from "./types";

interface Viewed {
  src: string;
  prompt: string;
  fileName?: string;
}

function saveAs(src: string, fileName: string) {
  const link = document.createElement("a");
  link.href = src;
  link.download = fileName;
  link.rel = "noopener";
  document.body.append(link);
  link.click();
  link.remove();
}

export default function ImageScreen() {
  const { t } = useI18n();
  const turns = useImageStore((s) => s.turns);
  const [prompt, setPrompt] = useState("");
  const [references, setReferences] = useState<string[]>([]);
  const [mask, setMask] = useState<string | null>(null);
  const [size, setSize] = useState<ImageSize>("auto");
  const [quality, setQuality] = useState<ImageQuality>("auto");
  const [background] = useState<ImageBackground>("auto");
  const [busy, setBusy] = useState(false);
  const [viewed, setViewed] = useState<Viewed | null>(null);
  const [maskOpen, setMaskOpen] = useState(false);
  const fileInput = useRef<HTMLInputElement | null>(null);
  const end = useRef<HTMLDivElement | null>(null);

  const lastStatus = turns.at(-1)?.status;
  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: "smooth", block: "end" });
  }, [turns.length, lastStatus]);

  const submit = async () => {
    const text = prompt.trim();
    if (!text || busy) return;
    const turn = newTurn({ prompt: text, referenceDataUrls: references, maskDataUrl: mask, size, quality, background });
    useImageStore.getState().addTurn(turn);
    setPrompt("");
    setReferences([]);
    setMask(null);
    setBusy(true);
    try {
      await generateTurn(turn);
    } finally {
      setBusy(false);
    }
  };

  const addFiles = async (files: FileList | null) => {
    const chosen = files ? Array.from(files) : [];
    if (fileInput.current) fileInput.current.value = "";
    const { dataUrls, refused } = await readReferenceFiles(chosen, references.length);
    for (const reason of refused) toast.error(reason);
    if (dataUrls.length > 0) setReferences((r) => [...r, ...dataUrls].slice(0, MAX_REFERENCES));
  };

  const removeReference = (index: number) => {
    setReferences((r) => {
      const next = r.filter((_, i) => i !== index);
      if (next.length === 0) setMask(null);
      return next;
    });
  };

  const copyPrompt = (text: string) => {
    void writeText(text).then(
      () => toast.success(t("image.promptCopied")),
      () => {},
    );
  };

  const placeholder = mask
    ? "Describe what should fill the painted area…"
    : references.length > 0
      ? "Describe the edit…"
      : "Describe an image to generate…";

  return (
    <div className="flex h-full flex-col">
      <div className="flex-1 overflow-y-auto p-6">
        {turns.length === 0 ? (
          <div className="mx-auto flex max-w-xl flex-col items-center gap-3 py-16 text-center">
            <Sparkles className="size-8" />
            <h1 className="text-2xl font-semibold">{t("image.studio")}</h1>
            <p className="text-muted-foreground">{t("image.studioDescription")}</p>
            <p className="text-sm font-medium">{t("image.trySuggestions")}</p>
            <div className="flex flex-wrap justify-center gap-2">
              {ImageSuggestions.map((s) => (
                <Button key={s} variant="outline" size="sm" onClick={() => setPrompt(s)}>
                  {s}
                </Button>
              ))}
            </div>
          </div>
        ) : (
          <ol className="mx-auto flex max-w-3xl flex-col gap-8" aria-label="Image history">
            {turns.map((turn) => (
              <TurnView
                key={turn.id}
                turn={turn}
                onView={setViewed}
                onCopyPrompt={copyPrompt}
                onUseAsReference={(src) => {
                  if (references.length >= MAX_REFERENCES) return;
                  setReferences((r) => [...r, src]);
                  setMask(null);
                }}
                onReusePrompt={setPrompt}
              />
            ))}
          </ol>
        )}
        <div ref={end} />
      </div>

      <div className="mx-auto w-full max-w-3xl p-4">
        <div className="flex flex-col gap-2 rounded-2xl border p-3">
          {references.length > 0 && (
            <div className="flex flex-wrap items-center gap-2">
              {references.map((src, i) => (
                <div key={`${i}:${src.length}`} className={cn("relative", i === 0 && mask && "rounded-md ring-2 ring-primary")}>
                  <img src={src} alt={`Reference ${i + 1}`} className="size-14 rounded-md object-cover" />
                  {i === 0 && mask && (
                    <span className="absolute bottom-0 left-0 rounded bg-primary px-1 text-[10px] text-primary-foreground">mask</span>
                  )}
                  <button
                    type="button"
                    aria-label={`Remove reference ${i + 1}`}
                    className="absolute -right-1 -top-1 rounded-full bg-background p-0.5 shadow"
                    onClick={() => removeReference(i)}
                  >
                    <X className="size-3" />
                  </button>
                </div>
              ))}
              {mask && (
                <button type="button" className="text-sm underline" onClick={() => setMaskOpen(true)}>
                  Edit mask
                </button>
              )}
            </div>
          )}
          <Textarea
            rows={2}
            aria-label="Prompt"
            placeholder={placeholder}
            value={prompt}
            onChange={(e) => setPrompt(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
                e.preventDefault();
                void submit();
              }
            }}
          />
          <div className="flex flex-wrap items-center gap-1">
            <input
              ref={fileInput}
              type="file"
              hidden
              multiple
              accept={REFERENCE_TYPES.join(",")}
              data-testid="reference-input"
              onChange={(e) => void addFiles(e.target.files)}
            />
            <Button
              variant="ghost"
              size="icon"
              aria-label={references.length >= MAX_REFERENCES ? "Max 5 references" : "Attach reference images"}
              title={references.length >= MAX_REFERENCES ? "Max 5 references" : "Attach reference images"}
              disabled={references.length >= MAX_REFERENCES}
              onClick={() => fileInput.current?.click()}
            >
              <ImagePlus className="size-4" />
            </Button>
            <Button
              variant={mask ? "secondary" : "ghost"}
              size="icon"
              aria-label={references.length === 0 ? "Attach a reference first" : "Paint inpaint mask"}
              title={references.length === 0 ? "Attach a reference first" : "Paint inpaint mask"}
              disabled={references.length === 0}
              onClick={() => setMaskOpen(true)}
            >
              <Paintbrush className="size-4" />
            </Button>
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button variant="ghost" size="sm" title="Prompt templates">
                  Templates
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent>
                <DropdownMenuLabel>Prompt templates</DropdownMenuLabel>
                {ImagePromptPresets.map((p) => (
                  <DropdownMenuItem key={p.label} onSelect={() => setPrompt(p.prompt)}>
                    {p.label}
                  </DropdownMenuItem>
                ))}
              </DropdownMenuContent>
            </DropdownMenu>
            <select
              aria-label="Size"
              className="rounded-md border bg-background px-2 py-1 text-sm"
              value={size}
              onChange={(e) => setSize(e.target.value as ImageSize)}
            >
              {ImageSizes.map((o) => (
                <option key={o.id} value={o.id}>
                  {o.label}
                </option>
              ))}
            </select>
            <select
              aria-label="Quality"
              className="rounded-md border bg-background px-2 py-1 text-sm"
              value={quality}
              onChange={(e) => setQuality(e.target.value as ImageQuality)}
            >
              {ImageQualities.map((o) => (
                <option key={o.id} value={o.id}>
                  {o.label}
                </option>
              ))}
            </select>
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button variant="ghost" size="icon" aria-label="More options">
                  <Settings2 className="size-4" />
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent>
                <DropdownMenuLabel>Output</DropdownMenuLabel>
                <div className="flex items-center gap-2 px-2 py-1.5 text-sm">
                  <Switch disabled checked={false} aria-label={t("image.transparentBackground")} />
                  <span>{t("image.transparentBackground")}</span>
                  <span className="text-xs text-muted-foreground">Unavailable with GPT Image 2</span>
                </div>
                {turns.length > 0 && (
                  <>
                    <DropdownMenuSeparator />
                    <DropdownMenuItem onSelect={() => useImageStore.getState().clear()}>Clear history</DropdownMenuItem>
                  </>
                )}
              </DropdownMenuContent>
            </DropdownMenu>
            <Button className="ml-auto" size="icon" aria-label="Generate" disabled={!prompt.trim() || busy} onClick={() => void submit()}>
              {busy ? <Loader2 className="size-4 animate-spin" /> : <Send className="size-4" />}
            </Button>
          </div>
        </div>
      </div>

      {references[0] && (
        <MaskEditor open={maskOpen} onOpenChange={setMaskOpen} imageDataUrl={references[0]} maskDataUrl={mask} onSave={setMask} />
      )}

      <Dialog open={viewed !== null} onOpenChange={(open) => !open && setViewed(null)}>
        <DialogContent className="max-w-4xl">
          <DialogTitle className="sr-only">{t("image.preview")}</DialogTitle>
          <DialogDescription className="sr-only">{t("image.viewerDescription")}</DialogDescription>
          {viewed && (
            <div className="flex flex-col gap-3">
              <img src={viewed.src} alt={viewed.prompt || t("image.generatedAlt")} className="max-h-[70vh] w-full object-contain" />
              <p className="text-sm">{viewed.prompt}</p>
              <div className="flex gap-2">
                <Button variant="outline" onClick={() => copyPrompt(viewed.prompt)}>
                  <Copy className="size-4" />
                  {t("image.copyPrompt")}
                </Button>
                <Button variant="outline" onClick={() => saveAs(viewed.src, viewed.fileName ?? "ulmio-image.png")}>
                  <Download className="size-4" />
                  {t("image.download")}
                </Button>
              </div>
            </div>
          )}
        </DialogContent>
      </Dialog>
    </div>
  );
}

function turnMeta(turn: ImageTurn): string {
  const date = new Date(turn.createdAt);
  const time = Number.isNaN(date.getTime())
    ? ""
    : `${String(date.getHours()).padStart(2, "0")}:${String(date.getMinutes()).padStart(2, "0")}`;
  const parts = [time];
  if (turn.quality !== "auto") parts.push(`· ${turn.quality}`);
  if (turn.size !== "auto") parts.push(`· ${turn.size}`);
  if (turn.background === "transparent") parts.push("· transparent");
  return parts.join(" ");
}

function TurnView(props: {
  turn: ImageTurn;
  onView: (v: Viewed) => void;
  onCopyPrompt: (text: string) => void;
  onUseAsReference: (src: string) => void;
  onReusePrompt: (text: string) => void;
}) {
  const { t } = useI18n();
  const { turn, onView, onCopyPrompt, onUseAsReference, onReusePrompt } = props;
  const aspect = turn.size === "1536x1024" ? "aspect-[3/2]" : turn.size === "1024x1536" ? "aspect-[2/3]" : "aspect-square";
  const remove = () => useImageStore.getState().removeTurn(turn.id);
  const fileName = `ulmio-${turn.id}.png`;
  return (
    <li className="flex flex-col gap-3" data-testid="image-turn" data-status={turn.status}>
      <div className="flex flex-col items-end gap-1">
        {turn.referenceDataUrls.length > 0 && (
          <div className="flex gap-1">
            {turn.referenceDataUrls.map((src, i) => (
              <button key={i} type="button" onClick={() => onView({ src, prompt: "Reference image", fileName: `${turn.id}-ref-${i}` })}>
                <img src={src} alt={`Reference ${i + 1}`} className="size-12 rounded-md object-cover" />
              </button>
            ))}
          </div>
        )}
        <div className="group flex items-start gap-1">
          <Button
            variant="ghost"
            size="icon"
            className="opacity-0 group-hover:opacity-100"
            aria-label="Copy prompt"
            onClick={() => onCopyPrompt(turn.prompt)}
          >
            <Copy className="size-3" />
          </Button>
          <p className="max-w-md whitespace-pre-wrap rounded-2xl bg-muted px-3 py-2">{turn.prompt}</p>
        </div>
        <p className="text-xs text-muted-foreground">{turnMeta(turn)}</p>
      </div>
      <div className={cn("group relative w-full max-w-md overflow-hidden rounded-xl border", aspect)}>
        {turn.status === "pending" && (
          <div className="flex h-full w-full animate-pulse items-center justify-center bg-muted" role="status">
            {t("image.generating")}
          </div>
        )}
        {turn.status === "error" && (
          <div className="flex h-full w-full flex-col items-center justify-center gap-2 p-4 text-center">
            <p role="alert" className="text-destructive">
              {turn.error || "Failed to generate image"}
            </p>
            <div className="flex gap-2">
              <Button size="sm" variant="outline" onClick={() => void repeatTurn(turn)}>
                Retry
              </Button>
              <Button size="sm" variant="ghost" onClick={remove}>
                Delete
              </Button>
            </div>
          </div>
        )}
        {turn.status === "done" && turn.resultDataUrl && (
          <>
            <button
              type="button"
              className={cn(
                "h-full w-full",
                turn.background === "transparent" && "bg-[repeating-conic-gradient(#ddd_0_25%,#fff_0_50%)] bg-[length:16px_16px]",
              )}
              onClick={() => onView({ src: turn.resultDataUrl!, prompt: turn.prompt, fileName })}
            >
              <img src={turn.resultDataUrl} alt={turn.prompt || t("image.generatedAlt")} className="h-full w-full object-contain" />
            </button>
            <div className="absolute right-2 top-2 flex gap-1 opacity-0 transition-opacity group-hover:opacity-100 group-focus-within:opacity-100">
              <Button size="sm" variant="secondary" onClick={() => onView({ src: turn.resultDataUrl!, prompt: turn.prompt, fileName })}>
                Open
              </Button>
              <Button size="sm" variant="secondary" onClick={() => saveAs(turn.resultDataUrl!, fileName)}>
                Download
              </Button>
              <DropdownMenu>
                <DropdownMenuTrigger asChild>
                  <Button size="icon" variant="secondary" aria-label="More">
                    <MoreHorizontal className="size-4" />
                  </Button>
                </DropdownMenuTrigger>
                <DropdownMenuContent>
                  <DropdownMenuItem onSelect={() => void repeatTurn(turn)}>Regenerate</DropdownMenuItem>
                  <DropdownMenuItem onSelect={() => onUseAsReference(turn.resultDataUrl!)}>Use as reference</DropdownMenuItem>
                  <DropdownMenuItem onSelect={() => onReusePrompt(turn.prompt)}>Reuse prompt</DropdownMenuItem>
                  <DropdownMenuItem onSelect={remove}>Delete</DropdownMenuItem>
                </DropdownMenuContent>
              </DropdownMenu>
            </div>
          </>
        )}
      </div>
    </li>
  );
}
