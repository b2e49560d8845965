// Markdown of the assistant's replies. The model's text is data: raw HTML is never rendered,
// links open in the default browser through the opener, math is typeset untrusted and diagrams
// are drawn in strict mode into an image, where no script of theirs can run.
import { memo, useEffect, useRef, useState, type ComponentProps, type MouseEvent, type ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import rehypeKatex from "rehype-katex";
import rehypeHighlight from "rehype-highlight";
import remend from "remend";
import "katex/dist/katex.min.css";
import { openUrl } from "@/shell/api/opener";
import { cn } from "@/shell/ui/cn";
import { MARKDOWN_SYNTAX, settleMarkdownBlocks, type MarkdownBlocks } from "./markdown-blocks";
import "./markdown.css";

const SAFE_LINK = /^(https?:|mailto:)/i;
const SAFE_IMAGE = /^https?:/i;

/** Keeps http(s) and mailto links; everything else (javascript:, data:, relative, …) is dropped. */
export function safeLinkUrl(url: string): string | undefined {
  const trimmed = url.trim();
  if (!SAFE_LINK.test(trimmed)) return undefined;
  try {
    return new URL(trimmed).href;
  } catch {
    return undefined;
  }
}

function urlTransform(url: string, key: string, node: { tagName: string }): string | undefined {
  if (node.tagName === "img" && key === "src") return SAFE_IMAGE.test(url.trim()) ? safeLinkUrl(url) : undefined;
  return safeLinkUrl(url);
}

function SafeLink({ href, children, node: _node, ...props }: ComponentProps<"a"> & { node?: unknown }) {
  if (!href) return <span data-slot="markdown-link-text">{children}</span>;
  // The window never navigates: the default browser (or mail client) gets the link.
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    if (event.type === "click" || event.button === 1) void openUrl(href).catch(() => {});
  };
  return (
    <a {...props} href={href} data-slot="markdown-link" rel="noreferrer noopener" onClick={open} onAuxClick={open}>
      {children}
    </a>
  );
}

function SafeImage({ src, alt, node: _node }: ComponentProps<"img"> & { node?: unknown }) {
  if (typeof src !== "string" || !src) return alt ? <span>{alt}</span> : null;
  return <img src={src} alt={alt ?? ""} loading="lazy" referrerPolicy="no-referrer" className="max-w-full rounded-lg" />;
}

let mermaidLoad: Promise<typeof import("mermaid").default> | null = null;
let diagramCounter = 0;

function loadMermaid() {
  mermaidLoad ??= import("mermaid").then(({ default: mermaid }) => {
    mermaid.initialize({
      startOnLoad: false,
      securityLevel: "strict",
      flowchart: { htmlLabels: false },
      theme: document.documentElement.classList.contains("dark") ? "dark" : "default",
    });
    return mermaid;
  });
  return mermaidLoad;
}

function MermaidDiagram({ source }: { source: string }) {
  const [image, setImage] = useState<{ url: string } | { error: string } | null>(null);
  useEffect(() => {
    let cancelled = false;
    loadMermaid()
      .then((mermaid) => mermaid.render(`ulmio-diagram-${++diagramCounter}`, source))
      .then(({ svg }) => {
        if (!cancelled) setImage({ url: `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}` });
      })
      .catch((error: unknown) => {
        if (!cancelled) setImage({ error: error instanceof Error ? error.message : String(error) });
      });
    return () => {
      cancelled = true;
    };
  }, [source]);

  if (image && "url" in image) {
    return <img data-slot="markdown-diagram" src={image.url} alt="Diagram" className="my-3 max-w-full" />;
  }
  return (
    <pre data-slot="markdown-diagram-source" data-state={image ? "error" : "loading"} title={image?.error}>
      <code>{source}</code>
    </pre>
  );
}

function codeText(children: ReactNode): string {
  if (typeof children === "string") return children;
  if (Array.isArray(children)) return children.map(codeText).join("");
  if (children && typeof children === "object" && "props" in children) {
    return codeText((children.props as { children?: ReactNode }).children);
  }
  return "";
}

function makeComponents(isAnimating: boolean): Components {
  return {
    a: SafeLink,
    img: SafeImage,
    pre: ({ children, node: _node, ...props }) => {
      const code: unknown = Array.isArray(children) ? children[0] : children;
      const className = code && typeof code === "object" && "props" in code ? (code.props as { className?: string }).className : "";
      // A diagram is drawn once its text is complete; while it streams its source shows.
      if (!isAnimating && className?.split(" ").includes("language-mermaid")) {
        return <MermaidDiagram source={codeText(children).replace(/\n$/, "")} />;
      }
      return (
        <pre {...props} data-slot="markdown-code">
          {children}
        </pre>
      );
    },
    table: ({ node: _node, ...props }) => (
      <div className="my-3 overflow-x-auto">
        <table {...props} />
      </div>
    ),
  };
}

const STATIC_COMPONENTS = makeComponents(false);
const ANIMATING_COMPONENTS = makeComponents(true);

interface MdastNode {
  type: string;
  value?: string;
  children?: MdastNode[];
}

/** HTML in the model's text is shown as the text it is, never parsed as markup. */
export function remarkHtmlAsText() {
  const walk = (node: MdastNode) => {
    if (node.type === "html") node.type = "text";
    node.children?.forEach(walk);
  };
  return (tree: MdastNode) => walk(tree);
}

const REMARK_PLUGINS = [remarkHtmlAsText, ...MARKDOWN_SYNTAX] as const;
// The highlighter registers all its grammars whenever it is set up, which took 1–2 ms for every
// render of a reply; set up once, its transform serves them all.
const highlight = rehypeHighlight({ detect: false, plainText: ["mermaid", "text", "txt", "plain"] });
const rehypeHighlightOnce = () => highlight;

const REHYPE_PLUGINS = [
  [rehypeKatex, { trust: false, throwOnError: false, strict: "ignore", maxExpand: 200 }],
  rehypeHighlightOnce,
] as const;

export interface MessageResponseProps {
  children: string;
  /** The text is still streaming: unfinished Markdown is closed for display. */
  isAnimating?: boolean;
  className?: string;
}

function MarkdownText({ text, components }: { text: string; components: Components }) {
  return (
    <Markdown
      remarkPlugins={REMARK_PLUGINS as never}
      rehypePlugins={REHYPE_PLUGINS as never}
      urlTransform={urlTransform}
      components={components}
    >
      {text}
    </Markdown>
  );
}

// A settled block is drawn again only if its text changes, or if it may hold a diagram when the
// reply stops streaming (diagrams are drawn once the reply is complete).
const SettledBlock = memo(
  MarkdownText,
  (before, after) => before.text === after.text && (before.components === after.components || !before.text.includes("mermaid")),
);

function MessageResponseImpl({ children, isAnimating = false, className }: MessageResponseProps) {
  // Text that streams in is cut into settled blocks as it grows; a reply shown complete from the
  // start is drawn whole, as cutting it would only add a parse.
  const blocks = useRef<MarkdownBlocks | null>(null);
  if (isAnimating || blocks.current) blocks.current = settleMarkdownBlocks(blocks.current, children);
  const settled = blocks.current?.settled ?? [];
  const rest = blocks.current ? children.slice(blocks.current.settledLength) : children;
  const components = isAnimating ? ANIMATING_COMPONENTS : STATIC_COMPONENTS;
  return (
    <div data-slot="message-response" data-state={isAnimating ? "streaming" : "done"} className={cn("markdown", className)}>
      {settled.map((block, index) => (
        <SettledBlock key={index} text={block} components={components} />
      ))}
      <MarkdownText key="rest" text={isAnimating ? remend(rest) : rest} components={components} />
    </div>
  );
}

/** Renders again only when its text or streaming state changes. */
export const MessageResponse = memo(MessageResponseImpl);
