// The small message kit shared by the chat and the voice transcript: the message container,
// the scrolling conversation log that follows new content, and the thinking dots.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ComponentProps, type ReactNode } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { ArrowDown } from "lucide-react";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { Icon } from "@/shell/ui/icon";

export type MessageSide = "user" | "assistant";

export function Message({ from, className, ...props }: ComponentProps<"div"> & { from: MessageSide }) {
  return (
    <div
      data-slot="message"
      data-side={from}
      className={cn("group/message flex w-full flex-col gap-2 py-3", from === "user" ? "items-end" : "items-start", className)}
      {...props}
    />
  );
}

export function MessageContent({ from, className, ...props }: ComponentProps<"div"> & { from: MessageSide }) {
  return (
    <div
      data-slot="message-content"
      className={cn(
        "max-w-[95%] text-sm",
        from === "user" ? "rounded-3xl bg-secondary px-4 py-2.5 text-secondary-foreground" : "w-full",
        className,
      )}
      {...props}
    />
  );
}

/** Three dots bouncing in a 1.2 s cycle, started 0, 150 and 300 ms apart. */
export function ThinkingDots({ className, ...props }: ComponentProps<"span">) {
  return (
    <span data-slot="thinking-dots" className={cn("inline-flex items-center gap-1", className)} {...props}>
      {[0, 150, 300].map((delay) => (
        <span
          key={delay}
          className="size-1.5 rounded-full bg-current opacity-60"
          style={{ animation: "ulmio-bounce 1.2s infinite ease-in-out", animationDelay: `${delay}ms` }}
        />
      ))}
      <style>{"@keyframes ulmio-bounce{0%,80%,100%{transform:translateY(0)}40%{transform:translateY(-4px)}}"}</style>
    </span>
  );
}

const END_SLACK_PX = 48;
/** Shorter conversations render whole; longer ones only near the viewport. */
const VIRTUALIZE_AFTER = 80;

export interface ConversationLogProps<T> {
  items: readonly T[];
  getKey: (item: T) => string;
  renderItem: (item: T, index: number) => ReactNode;
  /** A guess of an item's height before it is measured; close guesses settle the end faster. */
  estimateSize?: (item: T) => number;
  /** Changes when a different conversation is shown: the log then starts at its end. */
  resetKey?: string | null;
  /** Shown instead of the items when there are none. */
  empty?: ReactNode;
  className?: string;
  "aria-label"?: string;
}

/**
 * A scroll area (role "log") that renders only the items near the viewport and follows new
 * content while the view is at its end. Scrolling up stops following; the round button (or
 * scrolling back down) resumes it.
 */
export function ConversationLog<T>({
  items,
  getKey,
  renderItem,
  estimateSize,
  resetKey,
  empty,
  className,
  ...props
}: ConversationLogProps<T>) {
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const contentRef = useRef<HTMLDivElement | null>(null);
  const following = useRef(true);
  const lastTop = useRef(0);
  const [atEnd, setAtEnd] = useState(true);

  const isVirtual = items.length > VIRTUALIZE_AFTER;
  const virtualizer = useVirtualizer({
    count: isVirtual ? items.length : 0,
    getScrollElement: () => scrollRef.current,
    estimateSize: (index) => estimateSize?.(items[index]) ?? 140,
    getItemKey: (index) => getKey(items[index]),
    overscan: 4,
    initialRect: { width: 800, height: 800 },
  });

  const scrollToEnd = useCallback((smooth: boolean) => {
    const element = scrollRef.current;
    if (!element) return;
    const top = element.scrollHeight;
    if (typeof element.scrollTo === "function") element.scrollTo({ top, behavior: smooth ? "smooth" : "auto" });
    else element.scrollTop = top;
  }, []);

  const onScroll = useCallback(() => {
    const element = scrollRef.current;
    if (!element) return;
    const distance = element.scrollHeight - element.scrollTop - element.clientHeight;
    // Only a move towards the start (the user's own) stops following; our smooth scrolls go down.
    if (distance <= END_SLACK_PX) following.current = true;
    else if (element.scrollTop < lastTop.current) following.current = false;
    lastTop.current = element.scrollTop;
    setAtEnd(following.current);
  }, []);

  const jumpToLast = useCallback(
    (smooth: boolean) => {
      if (isVirtual) virtualizer.scrollToIndex(items.length - 1, { align: "end" });
      else scrollToEnd(smooth);
    },
    [isVirtual, virtualizer, items.length, scrollToEnd],
  );

  // A different conversation opens at its end.
  useLayoutEffect(() => {
    following.current = true;
    setAtEnd(true);
    if (items.length > 0) jumpToLast(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [resetKey]);

  // Growth of the content (a new message, a streamed delta, a measured row) is followed.
  const isEmpty = items.length === 0;
  useEffect(() => {
    const content = contentRef.current;
    if (!content || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (following.current) scrollToEnd(true);
    });
    observer.observe(content);
    return () => observer.disconnect();
  }, [scrollToEnd, isVirtual, isEmpty]);

  const lastKey = items.length > 0 ? getKey(items[items.length - 1]) : null;
  useEffect(() => {
    if (following.current && items.length > 0) jumpToLast(true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lastKey]);

  const virtualItems = virtualizer.getVirtualItems();

  return (
    <div data-slot="conversation-log-frame" className={cn("relative min-h-0 flex-1", className)}>
      <div
        ref={scrollRef}
        role="log"
        data-slot="conversation-log"
        onScroll={onScroll}
        className="h-full overflow-y-auto overscroll-contain [overflow-anchor:none]"
        {...props}
      >
        {items.length === 0 ? (
          empty
        ) : !isVirtual ? (
          <div ref={contentRef} className="mx-auto w-full max-w-3xl px-4">
            {items.map((item, index) => (
              <div key={getKey(item)}>{renderItem(item, index)}</div>
            ))}
          </div>
        ) : (
          <div ref={contentRef} className="relative mx-auto w-full max-w-3xl px-4" style={{ height: virtualizer.getTotalSize() }}>
            {virtualItems.map((row) => (
              <div
                key={row.key}
                data-index={row.index}
                ref={virtualizer.measureElement}
                className="absolute inset-x-4 top-0"
                style={{ transform: `translateY(${row.start}px)` }}
              >
                {renderItem(items[row.index], row.index)}
              </div>
            ))}
          </div>
        )}
      </div>
      {!atEnd && items.length > 0 && (
        <Button
          type="button"
          size="icon"
          variant="outline"
          aria-label="Scroll to the latest message"
          data-slot="conversation-log-end"
          className="absolute bottom-3 left-1/2 -translate-x-1/2 rounded-full shadow-md"
          onClick={() => {
            following.current = true;
            setAtEnd(true);
            jumpToLast(true);
          }}
        >
          <Icon icon={ArrowDown} />
        </Button>
      )}
    </div>
  );
}
