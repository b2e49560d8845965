// The research call to the assistant service.
import { replyFailure } from "@/shell/service/reply";
import { serviceClient, serviceHeaders, serviceUrl } from "@/shell/service/client";

export interface ResearchSource {
  title: string;
  url: string;
}

export interface ResearchReply {
  answer: string;
  sources: ResearchSource[];
}

export const RESEARCH_TIME_LIMIT_MS = 140_000;

/** Runs one research question; the limit covers the wait for the response's head. */
export async function runResearch(query: string, mode: string): Promise<ResearchReply> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), RESEARCH_TIME_LIMIT_MS);
  let response: Response;
  try {
    response = await serviceClient().fetch(serviceUrl("/api/research/run"), {
      method: "POST",
      headers: await serviceHeaders(),
      body: JSON.stringify({ query, mode }),
      signal: controller.signal,
    });
  } catch (error) {
    if (controller.signal.aborted) throw new Error("Research timed out. Please try again.");
    throw error;
  } finally {
    clearTimeout(timer);
  }
  if (!response.ok) throw await replyFailure(response);
  const reply = (await response.json()) as { answer?: unknown; sources?: unknown };
  const sources = Array.isArray(reply?.sources)
    ? reply.sources
        .filter((s): s is { title?: unknown; url?: unknown } => typeof s === "object" && s !== null)
        .map((s) => ({ title: typeof s.title === "string" ? s.title : "", url: typeof s.url === "string" ? s.url : "" }))
    : [];
  return { answer: typeof reply?.answer === "string" ? reply.answer : "", sources };
}

/** The URL's host without "www.", or the URL text itself when it is not a URL. */
export function sourceHost(url: string): string {
  try {
    return new URL(url).host.replace(/^www\./, "");
  } catch {
    return url;
  }
}
