import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import Image from "@tiptap/extension-image";
import { NodeViewWrapper, ReactNodeViewRenderer, type ReactNodeViewProps } from "@tiptap/react";
import {
  ClipboardCopyIcon,
  DownloadIcon,
  EllipsisIcon,
  ImageOffIcon,
  LinkIcon,
  Maximize2Icon,
  Minimize2Icon,
  Trash2Icon,
} from "lucide-react";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/shell/ui/dropdown-menu";
import { notify } from "../shared/notify";
import { isAllowedImageSrc, isWebImageSrc, resizedImage } from "./images";

const nullableAttribute = (name: string) => ({
  default: null,
  parseHTML: (element: HTMLElement) => element.getAttribute(name),
});

const numericAttribute = (name: string) => ({
  default: null,
  parseHTML: (element: HTMLElement) => {
    const value = Number.parseFloat(element.getAttribute(name) ?? "");
    return Number.isFinite(value) && value > 0 ? value : null;
  },
});

/** The editor's image: sources limited to web URLs and inline image data, with size and id kept in the document. */
export const NoteImage = Image.extend({
  addOptions() {
    return { ...this.parent!(), allowBase64: true, inline: false };
  },
  addAttributes() {
    return {
      ...this.parent?.(),
      src: {
        default: null,
        parseHTML: (element: HTMLElement) => {
          const src = element.getAttribute("src");
          return isAllowedImageSrc(src) ? src : null;
        },
      },
      id: nullableAttribute("id"),
      width: numericAttribute("width"),
      height: numericAttribute("height"),
      fileName: {
        default: null,
        parseHTML: (element: HTMLElement) => element.getAttribute("data-file-name"),
        renderHTML: (attributes: Record<string, unknown>) => (attributes.fileName ? { "data-file-name": attributes.fileName } : {}),
      },
    };
  },
  parseHTML() {
    // An image whose source is not allowed is left out whole rather than kept without one.
    return [{ tag: "img[src]", getAttrs: (element) => (isAllowedImageSrc(element.getAttribute("src")) ? null : false) }];
  },
  renderHTML({ HTMLAttributes }) {
    const attributes = { ...HTMLAttributes };
    if (!isAllowedImageSrc(attributes.src)) attributes.src = "";
    return ["img", attributes];
  },
  addNodeView() {
    return ReactNodeViewRenderer(ImageNodeView);
  },
});

function extensionOf(type: string): string {
  const sub = type.split("/")[1]?.split("+")[0] ?? "png";
  return sub === "jpeg" ? "jpg" : sub;
}

/** Inline image data is decoded here: the page's security policy lets no fetch read a data URL. */
function blobFromDataUrl(src: string): Blob {
  const comma = src.indexOf(",");
  const header = src.slice(5, comma);
  const type = header.split(";")[0] || "image/png";
  const body = src.slice(comma + 1);
  if (!header.endsWith(";base64")) return new Blob([decodeURIComponent(body)], { type });
  const bytes = Uint8Array.from(atob(body), (char) => char.charCodeAt(0));
  return new Blob([bytes], { type });
}

async function fetchImage(src: string): Promise<Blob> {
  if (src.startsWith("data:")) {
    try {
      return blobFromDataUrl(src);
    } catch {
      throw new Error("Failed to fetch image");
    }
  }
  let response: Response;
  try {
    response = await fetch(src);
  } catch {
    throw new Error("Failed to fetch image");
  }
  if (!response.ok) throw new Error("Failed to fetch image");
  return response.blob();
}

async function runImageAction(title: string, action: () => Promise<void>) {
  try {
    await action();
    notify({ kind: "success", title, description: "Image action success", position: "bottom-right" });
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : "Unknown error";
    notify({ kind: "error", title: `Failed to ${title}`, description: message, position: "bottom-right" });
  }
}

function ImageNodeView({ node, updateAttributes, deleteNode, selected, editor }: ReactNodeViewProps) {
  const attrs = node.attrs as { src: string | null; alt: string | null; title: string | null; width: number | null; height: number | null };
  const src = attrs.src ?? "";
  const [failed, setFailed] = useState(!isAllowedImageSrc(src));
  const [zoomed, setZoomed] = useState(false);
  const [draft, setDraft] = useState<{ width: number; height: number } | null>(null);
  const [shownWidth, setShownWidth] = useState<number | null>(null);
  const imageRef = useRef<HTMLImageElement>(null);
  const dragRef = useRef<{
    startX: number;
    side: 1 | -1;
    startWidth: number;
    ratio: number;
    maxWidth: number;
    restore: { width: number | null; height: number | null };
  } | null>(null);

  useEffect(() => setFailed(!isAllowedImageSrc(src)), [src]);

  const startResize = useCallback(
    (side: 1 | -1) => (event: ReactPointerEvent<HTMLDivElement>) => {
      const image = imageRef.current;
      if (!image) return;
      event.preventDefault();
      event.stopPropagation();
      const rect = image.getBoundingClientRect();
      const ratio =
        image.naturalWidth > 0 && image.naturalHeight > 0
          ? image.naturalWidth / image.naturalHeight
          : rect.width / Math.max(1, rect.height);
      const editorWidth = editor.view.dom.clientWidth;
      dragRef.current = {
        startX: event.clientX,
        side,
        startWidth: rect.width,
        ratio,
        maxWidth: editorWidth > 0 ? editorWidth : 600 * ratio,
        restore: { width: attrs.width, height: attrs.height },
      };
      (event.currentTarget as HTMLElement).setPointerCapture(event.pointerId);
    },
    [attrs.width, attrs.height, editor],
  );

  const moveResize = (event: ReactPointerEvent<HTMLDivElement>) => {
    const drag = dragRef.current;
    if (!drag) return;
    setDraft(
      resizedImage({
        startWidth: drag.startWidth,
        travel: (event.clientX - drag.startX) * drag.side,
        aspectRatio: drag.ratio,
        maxWidth: drag.maxWidth,
      }),
    );
  };

  const endResize = () => {
    const drag = dragRef.current;
    dragRef.current = null;
    if (drag && draft) updateAttributes({ width: draft.width, height: draft.height });
    setDraft(null);
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || !dragRef.current) return;
      dragRef.current = null;
      setDraft(null);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const width = draft?.width ?? attrs.width ?? undefined;
  const height = draft?.height ?? attrs.height ?? undefined;
  const narrow = (width ?? shownWidth ?? Number.POSITIVE_INFINITY) <= 180;

  if (failed) {
    return (
      <NodeViewWrapper
        data-slot="rich-text-image"
        data-state="failed"
        className="my-2 flex items-center gap-3 rounded-xl border border-dashed p-3 text-sm text-muted-foreground"
      >
        <ImageOffIcon className="size-5" aria-hidden />
        <span className="flex-1">Failed to load image</span>
        <Button type="button" variant="ghost" size="sm" onClick={() => deleteNode()}>
          <Trash2Icon /> Remove image
        </Button>
      </NodeViewWrapper>
    );
  }

  const actions = [
    { label: "View image", icon: Maximize2Icon, run: () => setZoomed(true) },
    {
      label: "Download image",
      icon: DownloadIcon,
      run: () =>
        runImageAction("Download", async () => {
          const blob = await fetchImage(src);
          const link = document.createElement("a");
          link.href = URL.createObjectURL(blob);
          // An alt text that is a file name already ends in an extension; it is not doubled.
          link.download = `${(attrs.alt || "image").replace(/\.[a-z0-9]{1,5}$/i, "")}.${extensionOf(blob.type)}`;
          link.click();
          setTimeout(() => URL.revokeObjectURL(link.href), 0);
        }),
    },
    {
      label: "Copy image to clipboard",
      icon: ClipboardCopyIcon,
      run: () =>
        runImageAction("Copy Image", async () => {
          const blob = await fetchImage(src);
          await navigator.clipboard.write([new ClipboardItem({ [blob.type || "image/png"]: blob })]);
        }),
    },
    ...(isWebImageSrc(src)
      ? [{ label: "Copy image link", icon: LinkIcon, run: () => runImageAction("Copy Link", () => navigator.clipboard.writeText(src)) }]
      : []),
  ];

  return (
    <NodeViewWrapper
      data-slot="rich-text-image"
      data-state={draft ? "resizing" : "idle"}
      className="group/image relative my-2 flex justify-center"
    >
      <div className={cn("relative inline-block max-w-full", selected && "outline-2 outline-ring")} style={{ width }}>
        <img
          ref={imageRef}
          src={src}
          alt={attrs.alt ?? ""}
          title={attrs.title ?? undefined}
          width={width}
          height={height}
          draggable={false}
          onError={() => setFailed(true)}
          onLoad={(event) => setShownWidth(event.currentTarget.clientWidth)}
          className="block h-auto max-w-full rounded-lg"
        />
        {editor.isEditable &&
          ([-1, 1] as const).map((side) => (
            <div
              key={side}
              role="separator"
              aria-label={side < 0 ? "Resize from the left" : "Resize from the right"}
              data-slot="image-resize-handle"
              onPointerDown={startResize(side)}
              onPointerMove={moveResize}
              onPointerUp={endResize}
              onPointerCancel={endResize}
              className={cn(
                "absolute top-1/2 h-10 w-1.5 -translate-y-1/2 cursor-ew-resize rounded-full bg-foreground/60 opacity-0 group-hover/image:opacity-100",
                side < 0 ? "left-1" : "right-1",
              )}
            />
          ))}
        <div className="absolute top-2 right-2 flex gap-1 rounded-full bg-background/80 p-1 opacity-0 shadow group-hover/image:opacity-100">
          {narrow ? (
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button type="button" variant="ghost" size="icon-xs" aria-label="Open menu">
                  <EllipsisIcon />
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent align="end">
                {actions.map((action) => (
                  <DropdownMenuItem key={action.label} onSelect={action.run}>
                    <action.icon /> {action.label}
                  </DropdownMenuItem>
                ))}
              </DropdownMenuContent>
            </DropdownMenu>
          ) : (
            actions.map((action) => (
              <Button
                key={action.label}
                type="button"
                variant="ghost"
                size="icon-xs"
                aria-label={action.label}
                title={action.label}
                onClick={action.run}
              >
                <action.icon />
              </Button>
            ))
          )}
        </div>
      </div>
      {zoomed && (
        // eslint-disable-next-line jsx-a11y/click-events-have-key-events, jsx-a11y/no-noninteractive-element-interactions -- a click on the backdrop closes; the close button does it from the keyboard
        <div
          role="dialog"
          aria-label="Expand image"
          className="fixed inset-0 z-50 flex items-center justify-center bg-black/80 p-8"
          onClick={() => setZoomed(false)}
        >
          <img src={src} alt={attrs.alt ?? ""} className="max-h-full max-w-full rounded-lg" />
          <Button
            type="button"
            variant="secondary"
            size="icon"
            aria-label="Minimize image"
            className="absolute top-4 right-4"
            onClick={() => setZoomed(false)}
          >
            <Minimize2Icon />
          </Button>
        </div>
      )}
    </NodeViewWrapper>
  );
}
