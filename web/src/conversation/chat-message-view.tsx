// One message of the conversation: badges, reasoning, tool cards, attachments, text, the
// error or stop note, and the copy and send-again actions.
import { memo, useState } from "react";
import { AlertCircle, ChevronRight, Copy, FileText, RotateCcw } from "lucide-react";
import { writeText as writeShellClipboard } from "@/shell/api/clipboard";
import { useI18n } from "@/shell/i18n";
import { Alert, AlertDescription, AlertTitle } from "@/shell/ui/alert";
import { Badge } from "@/shell/ui/badge";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "@/shell/ui/collapsible";
import { Icon } from "@/shell/ui/icon";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/shell/ui/tooltip";
import { MessageResponse } from "@/shell/ui/message-response";
import { Message, MessageContent } from "@/shell/ui/message-kit";
import { ChatModelOptions, ReasoningEffortOptions, optionLabel } from "./options";
import { chatPorts } from "./ports";
import { ToolActivityCard } from "./tool-activity-card";
import type { ChatMessage } from "./types";

export async function copyMessageText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    try {
      await writeShellClipboard(text);
      return true;
    } catch {
      return false;
    }
  }
}

function ActionButton({ label, onClick, icon }: { label: string; onClick: () => void; icon: typeof Copy }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Button type="button" variant="ghost" size="icon-sm" aria-label={label} onClick={onClick}>
          <Icon icon={icon} />
        </Button>
      </TooltipTrigger>
      <TooltipContent>{label}</TooltipContent>
    </Tooltip>
  );
}

export interface ChatMessageViewProps {
  message: ChatMessage;
  onRetry: (messageId: string) => void;
  isStreaming?: boolean;
}

function ChatMessageViewImpl({ message, onRetry, isStreaming = false }: ChatMessageViewProps) {
  const { t } = useI18n();
  const [reasoningOpen, setReasoningOpen] = useState(false);
  if (message.role === "system" || message.role === "tool") return null;

  const isUser = message.role === "user";
  const side = isUser ? "user" : "assistant";
  const pending = message.status === "pending" || message.status === "streaming";
  const modelBadge =
    message.model ??
    (message.requestedModel && message.requestedModel !== "auto" ? optionLabel(ChatModelOptions, message.requestedModel) : undefined);
  const effort =
    message.reasoningEffort && message.reasoningEffort !== "none"
      ? `${optionLabel(ReasoningEffortOptions, message.reasoningEffort)} reasoning`
      : undefined;
  const showActions = message.content !== "" || (!isUser && message.status !== "pending");

  const copy = async () => {
    const ok = await copyMessageText(message.content);
    chatPorts().toast(ok ? "success" : "error", t(ok ? "chat.copied" : "chat.copyFailed"));
  };

  return (
    <Message from={side} data-message-id={message.id} data-status={message.status}>
      {!isUser && (modelBadge || effort) && (
        <div className="flex flex-wrap gap-1.5" data-slot="message-badges">
          {modelBadge && (
            <Tooltip>
              <TooltipTrigger asChild>
                <Badge variant="secondary">{modelBadge}</Badge>
              </TooltipTrigger>
              <TooltipContent>Model selected for this response</TooltipContent>
            </Tooltip>
          )}
          {effort && <Badge variant="outline">{effort}</Badge>}
        </div>
      )}
      <MessageContent from={side} className={cn(isUser ? "max-w-[38rem]" : "max-w-[46rem]")}>
        {!isUser && message.reasoning && (
          <Collapsible open={reasoningOpen} onOpenChange={setReasoningOpen} className="mb-2">
            <CollapsibleTrigger className="flex items-center gap-1 text-xs font-medium text-muted-foreground">
              <Icon icon={ChevronRight} className={cn("size-3.5 transition-transform", reasoningOpen && "rotate-90")} />
              {t("chat.reasoning")}
            </CollapsibleTrigger>
            <CollapsibleContent className="mt-1 border-l-2 border-border pl-3 text-muted-foreground">
              <MessageResponse isAnimating={isStreaming}>{message.reasoning}</MessageResponse>
            </CollapsibleContent>
          </Collapsible>
        )}
        {!isUser && message.tools.length > 0 && (
          <div className="mb-2 flex flex-col gap-2">
            {message.tools.map((tool) => (
              <ToolActivityCard key={tool.id} tool={tool} />
            ))}
          </div>
        )}
        {isUser && message.attachments.length > 0 && (
          <div className="mb-2 flex flex-wrap justify-end gap-1.5">
            {message.attachments.map((attachment) => (
              <span
                key={attachment.path}
                title={attachment.path}
                data-slot="message-attachment"
                className="inline-flex items-center gap-1 rounded-full bg-background px-2 py-0.5 text-xs"
              >
                <Icon icon={FileText} className="size-3" />
                {attachment.name}
              </span>
            ))}
          </div>
        )}
        {isUser ? (
          <p className="whitespace-pre-wrap break-words">{message.content}</p>
        ) : (
          message.content !== "" && <MessageResponse isAnimating={isStreaming}>{message.content}</MessageResponse>
        )}
        {!isUser && pending && message.content === "" && message.tools.length === 0 && (
          <span data-slot="message-thinking" className="animate-pulse text-muted-foreground">
            {t("chat.thinking")}
          </span>
        )}
        {!isUser && message.status === "error" && (
          <Alert variant="destructive" className="mt-2">
            <Icon icon={AlertCircle} />
            <AlertTitle>{t("chat.responseInterrupted")}</AlertTitle>
            <AlertDescription>{message.error || "Something went wrong."}</AlertDescription>
          </Alert>
        )}
        {!isUser && message.status === "stopped" && <p className="mt-2 text-xs text-muted-foreground">{t("chat.responseStopped")}</p>}
      </MessageContent>
      {showActions && (
        <div
          data-slot="message-actions"
          className="flex gap-1 opacity-0 transition-opacity group-focus-within/message:opacity-100 group-hover/message:opacity-100"
        >
          {message.content !== "" && <ActionButton label={t("chat.copy")} icon={Copy} onClick={() => void copy()} />}
          {!isUser && !isStreaming && <ActionButton label={t("chat.sendAgain")} icon={RotateCcw} onClick={() => onRetry(message.id)} />}
        </div>
      )}
    </Message>
  );
}

export const ChatMessageView = memo(ChatMessageViewImpl);
