import { useState, type ReactNode } from "react";
import type { Editor } from "@tiptap/core";
import { useEditorState } from "@tiptap/react";
import {
  BoldIcon,
  CheckIcon,
  ChevronDownIcon,
  CodeIcon,
  EllipsisIcon,
  ImageIcon,
  ItalicIcon,
  LinkIcon,
  ListIcon,
  ListOrderedIcon,
  PlusIcon,
  RemoveFormattingIcon,
  StrikethroughIcon,
  TypeIcon,
  UnderlineIcon,
  BaselineIcon,
  SquareCodeIcon,
  QuoteIcon,
  MinusIcon,
} from "lucide-react";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/shell/ui/dropdown-menu";
import { Popover, PopoverContent, PopoverTrigger } from "@/shell/ui/popover";
import { Separator } from "@/shell/ui/separator";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/shell/ui/tooltip";
import { DEFAULT_TEXT_COLOR, TextColorPalettes } from "./colors";
import { LinkEditBlock, type LinkValues } from "./link-edit-block";
import { shortcutSymbols, tooltipText, type ShortcutKey } from "./shortcuts";

type Level = 1 | 2 | 3 | 4 | 5 | 6;
const LEVELS: Level[] = [1, 2, 3, 4, 5, 6];
const LEVEL_CLASSES: Record<Level, string> = {
  1: "text-2xl font-bold",
  2: "text-xl font-bold",
  3: "text-lg font-semibold",
  4: "text-base font-semibold",
  5: "text-sm font-semibold",
  6: "text-xs font-semibold",
};

function ToolbarButton({
  label,
  accessibleLabel,
  shortcut,
  active,
  disabled,
  onClick,
  children,
}: {
  label: string;
  accessibleLabel?: string;
  shortcut?: ShortcutKey[];
  active?: boolean;
  disabled?: boolean;
  onClick?: () => void;
  children: ReactNode;
}) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Button
          type="button"
          variant="ghost"
          size="icon-sm"
          aria-label={accessibleLabel ?? label}
          aria-pressed={active}
          data-state={active ? "on" : "off"}
          disabled={disabled}
          onClick={onClick}
          className="data-[state=on]:bg-muted data-[state=on]:text-foreground"
        >
          {children}
        </Button>
      </TooltipTrigger>
      <TooltipContent>{tooltipText(label, shortcut)}</TooltipContent>
    </Tooltip>
  );
}

function MenuItem({
  label,
  shortcut,
  active,
  disabled,
  onSelect,
  className,
  icon,
}: {
  label: string;
  shortcut?: ShortcutKey[];
  active?: boolean;
  disabled?: boolean;
  onSelect: () => void;
  className?: string;
  icon?: ReactNode;
}) {
  return (
    <DropdownMenuItem disabled={disabled} onSelect={onSelect} data-active={active ? "" : undefined} className="data-[active]:bg-muted">
      {icon}
      <span className={cn("flex-1", className)}>{label}</span>
      {shortcut && <span className="ml-4 text-xs tracking-widest text-muted-foreground">{shortcutSymbols(shortcut).join(" ")}</span>}
    </DropdownMenuItem>
  );
}

function MenuButton({ label, disabled, children, icon }: { label: string; disabled?: boolean; children: ReactNode; icon: ReactNode }) {
  return (
    <DropdownMenu>
      <Tooltip>
        <TooltipTrigger asChild>
          <DropdownMenuTrigger asChild>
            <Button type="button" variant="ghost" size="sm" aria-label={label} disabled={disabled} className="gap-0.5 px-2">
              {icon}
              <ChevronDownIcon className="size-3" />
            </Button>
          </DropdownMenuTrigger>
        </TooltipTrigger>
        <TooltipContent>{label}</TooltipContent>
      </Tooltip>
      <DropdownMenuContent align="start">{children}</DropdownMenuContent>
    </DropdownMenu>
  );
}

export interface ToolbarProps {
  editor: Editor;
  onOpenImageDialog: () => void;
  onSaveLink: (values: LinkValues) => void;
}

export function Toolbar({ editor, onOpenImageDialog, onSaveLink }: ToolbarProps) {
  const state = useEditorState({
    editor,
    selector: ({ editor: current }) => {
      const inCode = current.isActive("codeBlock");
      const { from, to } = current.state.selection;
      return {
        inCode,
        heading: LEVELS.find((level) => current.isActive("heading", { level })) ?? null,
        bold: current.isActive("bold"),
        italic: current.isActive("italic"),
        underline: current.isActive("underline"),
        strike: current.isActive("strike"),
        code: current.isActive("code"),
        canBold: current.can().toggleBold(),
        canItalic: current.can().toggleItalic(),
        canUnderline: current.can().toggleUnderline(),
        canStrike: current.can().toggleStrike(),
        canCode: current.can().toggleCode(),
        bullet: current.isActive("bulletList"),
        ordered: current.isActive("orderedList"),
        canBullet: current.can().toggleBulletList(),
        canOrdered: current.can().toggleOrderedList(),
        color: (current.getAttributes("textStyle").color as string | undefined) ?? DEFAULT_TEXT_COLOR,
        blockquote: current.isActive("blockquote"),
        selectedText: current.state.doc.textBetween(from, to, " "),
      };
    },
  });
  const [linkOpen, setLinkOpen] = useState(false);
  const chain = () => editor.chain().focus();

  return (
    <div
      data-slot="rich-text-toolbar"
      role="toolbar"
      aria-label="Formatting"
      className="flex h-12 shrink-0 items-center gap-1 overflow-x-auto border-b px-2"
    >
      {/* SectionOne: text styles */}
      <MenuButton label="Text styles" disabled={state.inCode} icon={<TypeIcon />}>
        <MenuItem
          label="Normal Text"
          shortcut={["Mod", "Alt", "0"]}
          active={state.heading === null}
          onSelect={() => chain().setParagraph().run()}
        />
        {LEVELS.map((level) => (
          <MenuItem
            key={level}
            label={`Heading ${level}`}
            shortcut={["Mod", "Alt", String(level)]}
            active={state.heading === level}
            className={LEVEL_CLASSES[level]}
            onSelect={() => chain().toggleHeading({ level }).run()}
          />
        ))}
      </MenuButton>
      <Separator orientation="vertical" className="mx-1 h-6" />

      {/* SectionTwo: marks */}
      <ToolbarButton
        label="Bold"
        shortcut={["Mod", "B"]}
        active={state.bold}
        disabled={state.inCode || !state.canBold}
        onClick={() => chain().toggleBold().run()}
      >
        <BoldIcon />
      </ToolbarButton>
      <ToolbarButton
        label="Italic"
        shortcut={["Mod", "I"]}
        active={state.italic}
        disabled={state.inCode || !state.canItalic}
        onClick={() => chain().toggleItalic().run()}
      >
        <ItalicIcon />
      </ToolbarButton>
      <ToolbarButton
        label="Underline"
        shortcut={["Mod", "U"]}
        active={state.underline}
        disabled={state.inCode || !state.canUnderline}
        onClick={() => chain().toggleUnderline().run()}
      >
        <UnderlineIcon />
      </ToolbarButton>
      <MenuButton label="More formatting" disabled={state.inCode} icon={<EllipsisIcon />}>
        <MenuItem
          icon={<StrikethroughIcon />}
          label="Strikethrough"
          shortcut={["Mod", "Shift", "S"]}
          active={state.strike}
          disabled={!state.canStrike}
          onSelect={() => chain().toggleStrike().run()}
        />
        <MenuItem
          icon={<CodeIcon />}
          label="Code"
          shortcut={["Mod", "E"]}
          active={state.code}
          disabled={!state.canCode}
          onSelect={() => chain().toggleCode().run()}
        />
        <MenuItem
          icon={<RemoveFormattingIcon />}
          label="Clear formatting"
          shortcut={["Mod", "\\"]}
          onSelect={() => chain().unsetAllMarks().run()}
        />
      </MenuButton>
      <Separator orientation="vertical" className="mx-1 h-6" />

      {/* SectionThree: text colour */}
      <Popover>
        <Tooltip>
          <TooltipTrigger asChild>
            <PopoverTrigger asChild>
              <Button type="button" variant="ghost" size="icon-sm" aria-label="Text color">
                <BaselineIcon style={{ color: state.color === DEFAULT_TEXT_COLOR ? undefined : state.color }} />
              </Button>
            </PopoverTrigger>
          </TooltipTrigger>
          <TooltipContent>Text color</TooltipContent>
        </Tooltip>
        <PopoverContent className="w-auto" align="start" aria-label="Text color">
          <div className="flex flex-col gap-3">
            {TextColorPalettes.map((palette) => (
              <div key={palette.name} role="group" aria-label={palette.name} className="flex gap-1.5">
                {palette.colors.map((color) => {
                  const selected = state.color === color.value;
                  // The app's own theme, which may differ from the system's.
                  const label = color.label === "White" && document.documentElement.classList.contains("dark") ? "Black" : color.label;
                  return (
                    <button
                      key={color.value}
                      type="button"
                      aria-label={label}
                      aria-pressed={selected}
                      title={label}
                      onClick={() => chain().setColor(color.value).run()}
                      className={cn(
                        "flex size-6 items-center justify-center rounded-md border",
                        palette.checkOn === "background" ? "text-background" : "text-foreground",
                      )}
                      style={{ background: color.value.startsWith("hsl(var(--") ? `var(--${color.value.slice(10, -2)})` : color.value }}
                    >
                      {selected && <CheckIcon className="size-3.5" />}
                    </button>
                  );
                })}
              </div>
            ))}
          </div>
        </PopoverContent>
      </Popover>
      <Separator orientation="vertical" className="mx-1 h-6" />

      {/* SectionFour: lists */}
      <MenuButton label="Lists" icon={<ListIcon />}>
        <MenuItem
          icon={<ListOrderedIcon />}
          label="Numbered list"
          shortcut={["Mod", "Shift", "7"]}
          active={state.ordered}
          disabled={!state.canOrdered}
          onSelect={() => chain().toggleOrderedList().run()}
        />
        <MenuItem
          icon={<ListIcon />}
          label="Bullet list"
          shortcut={["Mod", "Shift", "8"]}
          active={state.bullet}
          disabled={!state.canBullet}
          onSelect={() => chain().toggleBulletList().run()}
        />
      </MenuButton>
      <Separator orientation="vertical" className="mx-1 h-6" />

      {/* SectionFive: link, image, elements */}
      <Popover open={linkOpen} onOpenChange={setLinkOpen}>
        <Tooltip>
          <TooltipTrigger asChild>
            <PopoverTrigger asChild>
              <Button type="button" variant="ghost" size="icon-sm" aria-label="Insert link" disabled={state.inCode}>
                <LinkIcon />
              </Button>
            </PopoverTrigger>
          </TooltipTrigger>
          <TooltipContent>Link</TooltipContent>
        </Tooltip>
        <PopoverContent align="start" className="w-80">
          <LinkEditBlock
            defaults={{ text: state.selectedText }}
            onSave={(values) => {
              onSaveLink(values);
              setLinkOpen(false);
            }}
          />
        </PopoverContent>
      </Popover>
      <ToolbarButton label="Image" onClick={onOpenImageDialog}>
        <ImageIcon />
      </ToolbarButton>
      <MenuButton label="Insert elements" icon={<PlusIcon />}>
        <DropdownMenuItem onSelect={() => chain().toggleCodeBlock().run()}>
          <SquareCodeIcon /> <span className="flex-1">Code block</span>
          <span className="ml-4 text-xs text-muted-foreground">{shortcutSymbols(["Mod", "Alt", "C"]).join(" ")}</span>
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => chain().toggleBlockquote().run()}>
          <QuoteIcon /> <span className="flex-1">Blockquote</span>
          <span className="ml-4 text-xs text-muted-foreground">{shortcutSymbols(["Mod", "Shift", "B"]).join(" ")}</span>
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => chain().setHorizontalRule().run()}>
          <MinusIcon /> <span className="flex-1">Divider</span>
          <span className="ml-4 text-xs text-muted-foreground">{shortcutSymbols(["Mod", "Alt", "-"]).join(" ")}</span>
        </DropdownMenuItem>
      </MenuButton>
    </div>
  );
}
