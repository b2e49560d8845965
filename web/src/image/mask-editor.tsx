// Painting the inpainting mask over the first reference. The drawing layer has the image's own
// pixel size; the saved mask is opaque white with the painted areas transparent.
import { useEffect, useRef, useState, type PointerEvent } from "react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/shell/ui/dialog";

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("Could not load the image"));
    image.src = src;
  });
}

export function MaskEditor(props: {
  open: boolean;
  imageDataUrl: string;
  maskDataUrl: string | null;
  onOpenChange: (open: boolean) => void;
  onSave: (mask: string | null) => void;
}) {
  const { t } = useI18n();
  const { open, imageDataUrl, maskDataUrl, onOpenChange, onSave } = props;
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const last = useRef<{ x: number; y: number } | null>(null);
  const [tool, setTool] = useState<"brush" | "eraser">("brush");
  const [width, setWidth] = useState(40);
  const [painted, setPainted] = useState(false);

  useEffect(() => {
    if (!open) return;
    let cancelled = false;
    void (async () => {
      const image = await loadImage(imageDataUrl);
      const layer = canvas.current;
      const ctx = layer?.getContext("2d");
      if (cancelled || !layer || !ctx) return;
      layer.width = image.naturalWidth;
      layer.height = image.naturalHeight;
      ctx.clearRect(0, 0, layer.width, layer.height);
      setPainted(false);
      if (!maskDataUrl) return;
      const mask = await loadImage(maskDataUrl);
      if (cancelled) return;
      // The stored mask marks edit areas by transparency; shown painted, they are opaque white.
      const scratch = document.createElement("canvas");
      scratch.width = layer.width;
      scratch.height = layer.height;
      const sctx = scratch.getContext("2d")!;
      sctx.drawImage(mask, 0, 0, layer.width, layer.height);
      const pixels = sctx.getImageData(0, 0, layer.width, layer.height);
      let any = false;
      for (let i = 0; i < pixels.data.length; i += 4) {
        const paint = pixels.data[i + 3] === 0;
        any ||= paint;
        pixels.data[i] = pixels.data[i + 1] = pixels.data[i + 2] = 255;
        pixels.data[i + 3] = paint ? 255 : 0;
      }
      ctx.putImageData(pixels, 0, 0);
      setPainted(any);
    })().catch(() => {});
    return () => {
      cancelled = true;
    };
  }, [open, imageDataUrl, maskDataUrl]);

  const point = (event: PointerEvent<HTMLCanvasElement>) => {
    const layer = event.currentTarget;
    const box = layer.getBoundingClientRect();
    const scale = box.width > 0 ? layer.width / box.width : 1;
    return { x: (event.clientX - box.left) * scale, y: (event.clientY - box.top) * scale, scale };
  };
  const stroke = (event: PointerEvent<HTMLCanvasElement>) => {
    const ctx = event.currentTarget.getContext("2d");
    if (!ctx) return;
    const { x, y, scale } = point(event);
    const from = last.current ?? { x, y };
    ctx.globalCompositeOperation = tool === "brush" ? "source-over" : "destination-out";
    ctx.strokeStyle = "#fff";
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.lineWidth = width * scale;
    ctx.beginPath();
    ctx.moveTo(from.x, from.y);
    ctx.lineTo(x, y);
    ctx.stroke();
    last.current = { x, y };
    if (tool === "brush") setPainted(true);
  };

  const layerHasPaint = (): boolean => {
    const layer = canvas.current;
    const ctx = layer?.getContext("2d");
    if (!layer || !ctx || layer.width === 0) return false;
    const data = ctx.getImageData(0, 0, layer.width, layer.height).data;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) return true;
    return false;
  };

  const save = () => {
    const layer = canvas.current;
    if (!layer || !layerHasPaint()) {
      onSave(null);
      onOpenChange(false);
      return;
    }
    const out = document.createElement("canvas");
    out.width = layer.width;
    out.height = layer.height;
    const ctx = out.getContext("2d")!;
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, out.width, out.height);
    ctx.globalCompositeOperation = "destination-out";
    ctx.drawImage(layer, 0, 0);
    onSave(out.toDataURL("image/png"));
    onOpenChange(false);
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-3xl">
        <DialogHeader>
          <DialogTitle>{t("image.paintMask")}</DialogTitle>
          <DialogDescription>Paint over the areas you want Ulmio to edit. Unpainted areas stay intact.</DialogDescription>
        </DialogHeader>
        <div className="relative">
          <img src={imageDataUrl} alt="" className="block h-auto w-full select-none" draggable={false} />
          <canvas
            ref={canvas}
            className="absolute inset-0 h-full w-full touch-none opacity-60"
            onPointerDown={(e) => {
              e.currentTarget.setPointerCapture?.(e.pointerId);
              last.current = null;
              stroke(e);
            }}
            onPointerMove={(e) => {
              if (last.current) stroke(e);
            }}
            onPointerUp={() => {
              last.current = null;
            }}
          />
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <Button variant={tool === "brush" ? "default" : "outline"} size="sm" onClick={() => setTool("brush")}>
            Brush
          </Button>
          <Button variant={tool === "eraser" ? "default" : "outline"} size="sm" onClick={() => setTool("eraser")}>
            Eraser
          </Button>
          <input
            type="range"
            aria-label="Brush size"
            min={8}
            max={120}
            step={1}
            value={width}
            onChange={(e) => setWidth(Number(e.target.value))}
          />
          <Button
            variant="ghost"
            size="sm"
            onClick={() => {
              const layer = canvas.current;
              layer?.getContext("2d")?.clearRect(0, 0, layer.width, layer.height);
              setPainted(false);
            }}
          >
            Reset
          </Button>
        </div>
        <DialogFooter>
          <Button variant="ghost" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button onClick={save}>{painted ? "Apply mask" : "Clear mask"}</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
