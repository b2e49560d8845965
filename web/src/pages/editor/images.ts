import { notify } from "../shared/notify";

/** The largest image a note takes: 5 MiB. */
export const MAX_IMAGE_BYTES = 5 * 1024 * 1024;

export type ImageRejection = "type" | "size";

export function imageFileRejection(file: { type: string; size: number }): ImageRejection | null {
  if (!file.type.startsWith("image/")) return "type";
  if (file.size > MAX_IMAGE_BYTES) return "size";
  return null;
}

/** Keeps the image files that pass; each refused one raises the validation toast with its reason. */
export function acceptImageFiles(files: Iterable<File>): File[] {
  const accepted: File[] = [];
  for (const file of files) {
    const rejection = imageFileRejection(file);
    if (rejection) notify({ kind: "error", title: "Image validation error", description: rejection, position: "bottom-right" });
    else accepted.push(file);
  }
  return accepted;
}

const DATA_IMAGE = /^data:image\/[a-z0-9.+-]+[;,]/i;

/** Image sources a document keeps: web URLs, inline image data and this page's temporary object URLs. */
export function isAllowedImageSrc(src: unknown): src is string {
  if (typeof src !== "string" || src.trim() === "") return false;
  const trimmed = src.trim();
  if (DATA_IMAGE.test(trimmed)) return true;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return false;
  }
  return url.protocol === "http:" || url.protocol === "https:" || url.protocol === "blob:";
}

export function isWebImageSrc(src: string): boolean {
  return /^https?:\/\//i.test(src);
}

/** Up to 9 lower-case letters and digits. */
export function randomImageId(): string {
  return Math.random().toString(36).slice(2, 11);
}

export function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error ?? new Error("Failed to read the image"));
    reader.readAsDataURL(file);
  });
}

/** The size an image takes while one edge handle is dragged. */
export function resizedImage(options: {
  startWidth: number;
  /** Pointer travel in px, positive away from the image's centre. */
  travel: number;
  aspectRatio: number;
  maxWidth: number;
}): { width: number; height: number } {
  const MIN = 120;
  const MAX_HEIGHT = 600;
  const ratio = options.aspectRatio > 0 ? options.aspectRatio : 1;
  const maxWidth = Math.max(MIN, Math.min(options.maxWidth, MAX_HEIGHT * ratio));
  const minWidth = Math.min(maxWidth, Math.max(MIN, MIN * ratio));
  // Both edges move with a centred image, so the width changes by twice the travel, in 0.1 % steps.
  const step = maxWidth / 1000;
  const raw = options.startWidth + 2 * options.travel;
  const stepped = Math.round(raw / step) * step;
  const width = Math.min(maxWidth, Math.max(minWidth, stepped));
  return { width: Math.round(width), height: Math.round(width / ratio) };
}
