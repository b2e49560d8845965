// The image generation call to the assistant service.
import { serviceClient, serviceHeaders, serviceUrl } from "@/shell/service/client";
import { replyFailure } from "@/shell/service/reply";
import type { ImageBackground, ImageQuality, ImageSize } from "./types";

export const IMAGE_TIME_LIMIT_MS = 165_000;

export interface GenerateImageRequest {
  prompt: string;
  /** Base64 texts without the data URL prefix. */
  images?: string[];
  mask?: string | null;
  size?: ImageSize;
  quality?: ImageQuality;
  background?: ImageBackground;
}

/** Generates one image; answers its base64 PNG text. The whole exchange has one time limit. */
export async function generateImage(request: GenerateImageRequest): Promise<string> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), IMAGE_TIME_LIMIT_MS);
  try {
    let response: Response;
    let text: string;
    try {
      response = await serviceClient().fetch(serviceUrl("/api/images/generate"), {
        method: "POST",
        headers: await serviceHeaders(),
        body: JSON.stringify({
          prompt: request.prompt,
          images: request.images ?? [],
          mask: request.mask ?? null,
          size: request.size ?? "auto",
          quality: request.quality ?? "auto",
          background: request.background ?? "auto",
        }),
        signal: controller.signal,
      });
      if (!response.ok) throw await replyFailure(response, (status) => `Image generation failed (${status}). Please try again.`);
      text = await response.text();
    } catch (error) {
      if (controller.signal.aborted) throw new Error("Image generation timed out. Please try again.");
      throw error;
    }
    let reply: unknown;
    try {
      reply = JSON.parse(text);
    } catch {
      throw new Error("The image service returned an invalid response. Please try again.");
    }
    const record = typeof reply === "object" && reply !== null ? (reply as Record<string, unknown>) : {};
    if (typeof record.b64_json !== "string" || record.b64_json === "") {
      throw new Error("The image service returned no image. Please try again.");
    }
    return record.b64_json;
  } finally {
    clearTimeout(timer);
  }
}

/** The part of a data URL after the first ",". */
export function stripDataUrl(dataUrl: string): string {
  const comma = dataUrl.indexOf(",");
  return comma < 0 ? dataUrl : dataUrl.slice(comma + 1);
}
