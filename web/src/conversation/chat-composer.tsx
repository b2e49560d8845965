// The input area of the chat: text, project context, tools, attachments, model, reasoning,
// voice, and the send or stop button.
import { useLayoutEffect, useRef, type KeyboardEvent } from "react";
import { ArrowUp, AudioLines, Check, ChevronDown, FolderClosed, Paperclip, Plug, Square, X } from "lucide-react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/shell/ui/dropdown-menu";
import { Icon } from "@/shell/ui/icon";
import { Spinner } from "@/shell/ui/spinner";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/shell/ui/tooltip";
import { ChatModelOptions, ReasoningEffortOptions, fileSizeText, optionLabel, type ChatOption } from "./options";
import type { ChatAttachment, Project } from "./types";

export const MAX_ATTACHMENTS = 10;
const MAX_INPUT_HEIGHT_PX = 168;

export interface ChatComposerProps {
  text: string;
  onTextChange: (text: string) => void;
  onSubmit: () => void;
  onStop: () => void;
  onStartVoice?: () => void;
  onOpenConnections: () => void;
  projects: Project[];
  selectedProjectId: string | null;
  onProjectChange: (projectId: string | null) => void;
  connectedToolkits: string[];
  model: string;
  onModelChange: (model: string) => void;
  reasoning: string;
  onReasoningChange: (reasoning: string) => void;
  isStreaming: boolean;
  isDisabled: boolean;
  isVoiceStarting: boolean;
  attachments: ChatAttachment[];
  onAttach: () => void;
  onRemoveAttachment: (path: string) => void;
  isAttaching: boolean;
}

function OptionMenu({
  label,
  heading,
  options,
  value,
  onChange,
  disabled,
}: {
  label: string;
  heading: string;
  options: readonly ChatOption[];
  value: string;
  onChange: (id: string) => void;
  disabled: boolean;
}) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button type="button" variant="ghost" size="sm" disabled={disabled} data-slot="composer-option">
          {label}
          {optionLabel(options, value)}
          <Icon icon={ChevronDown} className="size-3.5" />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" className="w-72">
        <DropdownMenuLabel>{heading}</DropdownMenuLabel>
        {options.map((option) => (
          <DropdownMenuItem key={option.id} onSelect={() => onChange(option.id)} className="items-start">
            <div className="flex-1">
              <div className="font-medium">{option.label}</div>
              <div className="text-xs text-muted-foreground">{option.description}</div>
            </div>
            {option.id === value && <Icon icon={Check} className="size-4" />}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

export function ChatComposer(props: ChatComposerProps) {
  const { t } = useI18n();
  const inputRef = useRef<HTMLTextAreaElement | null>(null);
  const { text, isStreaming, isDisabled, attachments } = props;
  const locked = isDisabled || isStreaming;

  useLayoutEffect(() => {
    const input = inputRef.current;
    if (!input) return;
    input.style.height = "auto";
    input.style.height = `${Math.min(input.scrollHeight, MAX_INPUT_HEIGHT_PX)}px`;
  }, [text]);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey) return;
    // Enter that confirms an input-method composition is not a send.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    if (!isStreaming && !isDisabled && text.trim() !== "") props.onSubmit();
  };

  const selectedProject = props.projects.find((p) => p.id === props.selectedProjectId);
  const connected = props.connectedToolkits.length;

  return (
    <div data-slot="chat-composer" className="mx-auto w-full max-w-3xl px-4 pb-3">
      <div className="rounded-3xl border border-border bg-card p-2 shadow-sm">
        <div className="flex items-center gap-1 pb-1">
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button type="button" variant="ghost" size="sm" disabled={locked}>
                <Icon icon={FolderClosed} />
                {selectedProject?.name ?? t("chat.chooseProject")}
                <Icon icon={ChevronDown} className="size-3.5" />
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent align="start" className="w-72">
              <DropdownMenuLabel>{t("chat.projectContext")}</DropdownMenuLabel>
              <DropdownMenuItem onSelect={() => props.onProjectChange(null)} className="items-start">
                <div className="flex-1">
                  <div className="font-medium">{t("chat.noProject")}</div>
                  <div className="text-xs text-muted-foreground">{t("chat.keepInRecents")}</div>
                </div>
                {!props.selectedProjectId && <Icon icon={Check} className="size-4" />}
              </DropdownMenuItem>
              <DropdownMenuSeparator />
              {props.projects.length === 0 ? (
                <p className="px-2 py-1.5 text-xs text-muted-foreground">{t("chat.createProjectHint")}</p>
              ) : (
                props.projects.map((project) => (
                  <DropdownMenuItem key={project.id} onSelect={() => props.onProjectChange(project.id)}>
                    <span className="flex-1 truncate">{project.name}</span>
                    {project.id === props.selectedProjectId && <Icon icon={Check} className="size-4" />}
                  </DropdownMenuItem>
                ))
              )}
            </DropdownMenuContent>
          </DropdownMenu>
          <Button
            type="button"
            variant="ghost"
            size="sm"
            disabled={locked}
            onClick={props.onOpenConnections}
            aria-label={connected > 0 ? t("chat.connectedTools", { count: connected }) : t("chat.connectTools")}
          >
            <Icon icon={Plug} />
            {connected > 0 ? t("chat.connected", { count: connected }) : t("chat.connectTools")}
          </Button>
        </div>

        {attachments.length > 0 && (
          <ul className="flex flex-wrap gap-1.5 px-1 pb-2" aria-label={t("chat.attachFiles")}>
            {attachments.map((attachment) => {
              const size = fileSizeText(attachment.size);
              return (
                <li
                  key={attachment.path}
                  data-slot="composer-attachment"
                  title={attachment.path}
                  className="inline-flex items-center gap-1 rounded-full bg-muted py-0.5 pr-1 pl-2.5 text-xs"
                >
                  <span className="max-w-48 truncate">{attachment.name}</span>
                  {size && <span className="text-muted-foreground">{size}</span>}
                  <Button
                    type="button"
                    variant="ghost"
                    size="icon-xs"
                    disabled={locked}
                    aria-label={t("chat.removeFile", { name: attachment.name })}
                    onClick={() => props.onRemoveAttachment(attachment.path)}
                  >
                    <Icon icon={X} />
                  </Button>
                </li>
              );
            })}
          </ul>
        )}

        <textarea
          ref={inputRef}
          rows={1}
          value={text}
          disabled={isDisabled}
          aria-label={t("chat.message")}
          placeholder={t("chat.messagePlaceholder")}
          onChange={(event) => props.onTextChange(event.target.value)}
          onKeyDown={onKeyDown}
          className="block w-full resize-none bg-transparent px-2 py-1.5 text-sm outline-none placeholder:text-muted-foreground disabled:opacity-60"
        />

        <div className="flex items-center gap-1 pt-1">
          <Tooltip>
            <TooltipTrigger asChild>
              <Button
                type="button"
                variant="ghost"
                size="icon-sm"
                aria-label={t("chat.attachFiles")}
                disabled={locked || props.isAttaching || attachments.length >= MAX_ATTACHMENTS}
                onClick={props.onAttach}
              >
                {props.isAttaching ? <Spinner /> : <Icon icon={Paperclip} />}
              </Button>
            </TooltipTrigger>
            <TooltipContent>{t("chat.attachFiles")}</TooltipContent>
          </Tooltip>
          <OptionMenu
            label="Model: "
            heading={t("chat.model")}
            options={ChatModelOptions}
            value={props.model}
            onChange={props.onModelChange}
            disabled={locked}
          />
          <OptionMenu
            label="Reasoning: "
            heading={t("chat.reasoningEffort")}
            options={ReasoningEffortOptions}
            value={props.reasoning}
            onChange={props.onReasoningChange}
            disabled={locked}
          />
          <div className="flex-1" />
          {props.onStartVoice && (
            <Button
              type="button"
              variant="outline"
              size="sm"
              data-slot="start-voice"
              // The name is the visible words (speech input says what it sees); the longer text describes.
              title={t("chat.startVoice")}
              disabled={props.isVoiceStarting || isStreaming}
              onClick={props.onStartVoice}
            >
              {props.isVoiceStarting ? <Spinner /> : <Icon icon={AudioLines} />}
              {props.isVoiceStarting ? t("agent.connecting") : t("chat.talkLive")}
            </Button>
          )}
          {isStreaming ? (
            <Button type="button" size="icon-sm" aria-label={t("chat.stopResponse")} onClick={props.onStop}>
              <Icon icon={Square} className="fill-current" />
            </Button>
          ) : (
            <Button
              type="button"
              size="icon-sm"
              aria-label={t("chat.sendMessage")}
              disabled={isDisabled || text.trim() === ""}
              onClick={props.onSubmit}
            >
              <Icon icon={ArrowUp} />
            </Button>
          )}
        </div>
      </div>
      <p className="pt-2 text-center text-xs text-muted-foreground">{t("chat.disclaimer")}</p>
    </div>
  );
}
