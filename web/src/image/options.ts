import type { ImageQuality, ImageSize } from "./types";

export const ImageSizes: ReadonlyArray<{ id: ImageSize; label: string }> = [
  { id: "auto", label: "Auto" },
  { id: "1024x1024", label: "Square" },
  { id: "1024x1536", label: "Portrait" },
  { id: "1536x1024", label: "Landscape" },
];

export const ImageQualities: ReadonlyArray<{ id: ImageQuality; label: string }> = [
  { id: "auto", label: "Auto" },
  { id: "low", label: "Low" },
  { id: "medium", label: "Medium" },
  { id: "high", label: "High" },
];

export const ImagePromptPresets: ReadonlyArray<{ label: string; prompt: string }> = [
  {
    label: "Product shot",
    prompt:
      "A studio product photograph of [object] on a minimal neutral background, soft diffused lighting, subtle shadow, high detail, 8k commercial quality.",
  },
  {
    label: "Portrait",
    prompt:
      "A cinematic portrait of [subject], shot on 85mm lens at f/1.4, soft natural window light, shallow depth of field, editorial magazine look.",
  },
  {
    label: "Logo",
    prompt:
      "A modern minimalist logo for [brand], flat vector style, geometric forms, limited palette, clean negative space, on white background.",
  },
  {
    label: "Illustration",
    prompt:
      "A children’s book illustration of [scene], soft watercolor textures, warm pastel palette, gentle linework, cozy storybook feel.",
  },
  {
    label: "Concept art",
    prompt: "Epic concept art of [subject], dramatic lighting, painterly brushwork, atmospheric perspective, wide cinematic framing.",
  },
  {
    label: "App icon",
    prompt: "A glossy 3D app icon representing [concept], soft gradient background, squircle shape, modern iOS style, subtle inner shadow.",
  },
  {
    label: "Pixel art",
    prompt: "A 2D pixel art sprite sheet of [subject], 32x32 tiles, limited 16-color palette, crisp pixels, transparent background.",
  },
  {
    label: "Photoreal",
    prompt:
      "A photorealistic image of [scene], golden-hour lighting, natural film grain, shot on Sony A7R, sharp focus, high dynamic range.",
  },
];

export const ImageSuggestions: readonly string[] = [
  "A cozy reading nook with warm afternoon light",
  "Isometric illustration of a tiny city on a floating island",
  "Minimalist line-art coffee shop logo on cream background",
  "A pixel-art wizard casting a glowing spell at dusk",
  "Macro shot of dew on a green leaf, shallow depth of field",
];

export const MAX_REFERENCES = 5;
export const REFERENCE_TYPES = ["image/png", "image/jpeg", "image/webp"] as const;
/** Larger files are refused before they are read or sent. */
export const MAX_REFERENCE_BYTES = 20 * 1024 * 1024;
