export type ImageSize = "auto" | "1024x1024" | "1024x1536" | "1536x1024";
export type ImageQuality = "auto" | "low" | "medium" | "high";
export type ImageBackground = "auto" | "transparent";

export interface ImageTurn {
  id: string;
  prompt: string;
  referenceDataUrls: string[];
  maskDataUrl: string | null;
  resultDataUrl: string | null;
  status: "pending" | "done" | "error";
  error?: string;
  size: ImageSize;
  quality: ImageQuality;
  background: ImageBackground;
  createdAt: string;
}
