// The Markdown renderer with its math and code highlighting is a large part of the bundle and
// of the page's memory; it loads when the first reply is shown (or the chat is opened), not with
// the shell that keeps the chat mounted on every page.
import { memo, useEffect, useState } from "react";
import { cn } from "@/shell/ui/cn";
import type { MessageResponseProps } from "./markdown";

type MarkdownModule = typeof import("./markdown");

let loaded: MarkdownModule | null = null;
let loading: Promise<MarkdownModule> | null = null;

/** Starts loading the renderer (once); resolves when it can render. */
export function loadMarkdown(): Promise<MarkdownModule> {
  loading ??= import("./markdown").then(
    (module) => (loaded = module),
    (error: unknown) => {
      loading = null; // a later reply tries again
      throw error;
    },
  );
  return loading;
}

function MessageResponseImpl(props: MessageResponseProps) {
  const [, setReady] = useState(loaded !== null);
  useEffect(() => {
    if (loaded) return;
    let current = true;
    loadMarkdown().then(
      () => current && setReady(true),
      () => {}, // the text stays as it is
    );
    return () => {
      current = false;
    };
  }, []);
  if (loaded) return <loaded.MessageResponse {...props} />;
  // Until then the text shows as it is, never as markup.
  return (
    <div data-slot="message-response" data-state="pending" className={cn("markdown whitespace-pre-wrap", props.className)}>
      {props.children}
    </div>
  );
}

/** A reply's Markdown, as `./markdown` renders it once that has loaded. */
export const MessageResponse = memo(MessageResponseImpl);
