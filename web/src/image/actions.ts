// What the studio does with turns, apart from how it looks.
import { generateImage, stripDataUrl } from "./client";
import { useImageStore } from "./image-store";
import { MAX_REFERENCE_BYTES, MAX_REFERENCES, REFERENCE_TYPES } from "./options";
import type { ImageTurn } from "./types";

/** Generates a pending turn and completes or fails it. */
export async function generateTurn(turn: ImageTurn): Promise<void> {
  const store = useImageStore.getState();
  try {
    const b64 = await generateImage({
      prompt: turn.prompt,
      images: turn.referenceDataUrls.map(stripDataUrl),
      mask: turn.maskDataUrl ? stripDataUrl(turn.maskDataUrl) : null,
      size: turn.size,
      quality: turn.quality,
      background: turn.background,
    });
    store.completeTurn(turn.id, `data:image/png;base64,${b64}`);
  } catch (error) {
    store.failTurn(turn.id, error instanceof Error && error.message ? error.message : "Unknown error");
  }
}

export function newTurn(
  fields: Pick<ImageTurn, "prompt" | "referenceDataUrls" | "maskDataUrl" | "size" | "quality" | "background">,
): ImageTurn {
  return { ...fields, id: crypto.randomUUID(), resultDataUrl: null, status: "pending", createdAt: new Date().toISOString() };
}

/** Regenerate and Retry: a copy of the turn, generated at once (a transparent background becomes auto). */
export function repeatTurn(turn: ImageTurn): Promise<void> {
  const copy: ImageTurn = {
    ...turn,
    id: crypto.randomUUID(),
    resultDataUrl: null,
    status: "pending",
    error: undefined,
    background: turn.background === "transparent" ? "auto" : turn.background,
    createdAt: new Date().toISOString(),
  };
  useImageStore.getState().addTurn(copy);
  return generateTurn(copy);
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    // readAsDataURL yields a string.
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error ?? new Error("Could not read the file"));
    reader.readAsDataURL(file);
  });
}

/** Whether the file's first bytes are those of a PNG, JPEG or WebP image. */
async function looksLikeImage(file: File): Promise<boolean> {
  const head = new Uint8Array(await file.slice(0, 12).arrayBuffer());
  const starts = (bytes: number[], at = 0) => bytes.every((b, i) => head[at + i] === b);
  return (
    starts([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]) ||
    starts([0xff, 0xd8, 0xff]) ||
    (starts([0x52, 0x49, 0x46, 0x46]) && starts([0x57, 0x45, 0x42, 0x50], 8))
  );
}

export interface ReferenceReading {
  dataUrls: string[];
  /** Files left out, each with the reason. */
  refused: string[];
}

/** Reads as many chosen files as fit under the limit, in order; wrong types and oversized files are refused. */
export async function readReferenceFiles(files: readonly File[], present: number): Promise<ReferenceReading> {
  const room = Math.max(0, MAX_REFERENCES - present);
  const dataUrls: string[] = [];
  const refused: string[] = [];
  for (const file of files.slice(0, room)) {
    if (!(REFERENCE_TYPES as readonly string[]).includes(file.type) || !(await looksLikeImage(file))) {
      refused.push(`${file.name}: only PNG, JPEG and WebP images can be attached`);
    } else if (file.size > MAX_REFERENCE_BYTES) {
      refused.push(`${file.name}: the image is larger than 20 MB`);
    } else {
      dataUrls.push(await readAsDataUrl(file));
    }
  }
  return { dataUrls, refused };
}
