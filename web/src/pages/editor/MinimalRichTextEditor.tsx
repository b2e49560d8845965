import { useEffect, useRef, useState } from "react";
import type { Editor, JSONContent } from "@tiptap/core";
import type { EditorView } from "@tiptap/pm/view";
import { EditorContent, useEditor, useEditorState } from "@tiptap/react";
import { BubbleMenu } from "@tiptap/react/menus";
import { CopyIcon, ExternalLinkIcon, PencilIcon, UnlinkIcon } from "lucide-react";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { Popover, PopoverContent, PopoverTrigger } from "@/shell/ui/popover";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/shell/ui/tooltip";
import { editorExtensions } from "./extensions";
import { ImageDialog } from "./image-dialog";
import { acceptImageFiles, isAllowedImageSrc, randomImageId, readAsDataUrl } from "./images";
import { LinkEditBlock, type LinkValues } from "./link-edit-block";
import { isAllowedLinkHref } from "./links";
import { createDeliveryThrottle } from "./throttle";
import { Toolbar } from "./toolbar";
import "./editor.css";

export type RichTextOutput = "json" | "html" | "text";
export type RichTextValue = JSONContent | string;

export type ImageUploader = (file: File) => Promise<string | { src: string; id?: string }>;

export interface MinimalRichTextEditorProps {
  value?: RichTextValue;
  onChange?: (value: RichTextValue) => void;
  output?: RichTextOutput | (string & {});
  placeholder?: string;
  throttleDelay?: number;
  className?: string;
  editorContentClassName?: string;
  editorClassName?: string;
  onBlur?: (value: RichTextValue) => void;
  uploader?: ImageUploader;
}

export function editorOutput(editor: Editor, output: RichTextOutput | (string & {})): RichTextValue {
  if (output === "json") return editor.getJSON();
  if (output === "html") return editor.isEmpty ? "" : editor.getHTML();
  return editor.getText();
}

function isEmptyValue(value: RichTextValue | undefined): boolean {
  if (value === undefined || value === null) return true;
  if (typeof value === "string") return value.trim() === "";
  return false;
}

async function imageAttributes(file: File, uploader: ImageUploader | undefined) {
  if (uploader) {
    const uploaded = await uploader(file);
    const { src, id } = typeof uploaded === "string" ? { src: uploaded, id: undefined } : uploaded;
    return { src, id: id ?? randomImageId(), alt: file.name, fileName: file.name };
  }
  return { src: await readAsDataUrl(file), id: randomImageId(), alt: file.name, fileName: file.name };
}

/** Validates image files and inserts them one after another at the position (or the cursor). */
async function insertImageFiles(editor: Editor, files: File[], position: number | undefined, uploader?: ImageUploader) {
  let at = position;
  for (const file of acceptImageFiles(files)) {
    try {
      const attrs = await imageAttributes(file, uploader);
      if (!isAllowedImageSrc(attrs.src) || editor.isDestroyed) continue;
      const content = { type: "image", attrs };
      if (at === undefined) editor.chain().focus().insertContent(content).run();
      else {
        editor.chain().insertContentAt(at, content).run();
        at = undefined;
      }
    } catch (error) {
      console.error("[editor] could not insert an image", error);
    }
  }
}

function filesOf(list: FileList | null | undefined): File[] {
  return list ? Array.from(list) : [];
}

/** The rich-text editor: a toolbar over an editable document, with a link bubble for links in the selection. */
export function MinimalRichTextEditor({
  value,
  onChange,
  output = "html",
  placeholder = "",
  throttleDelay = 0,
  className,
  editorContentClassName,
  editorClassName,
  onBlur,
  uploader,
}: MinimalRichTextEditorProps) {
  const onChangeRef = useRef(onChange);
  const onBlurRef = useRef(onBlur);
  const uploaderRef = useRef(uploader);
  const outputRef = useRef(output);
  onChangeRef.current = onChange;
  onBlurRef.current = onBlur;
  uploaderRef.current = uploader;
  outputRef.current = output;
  const [deliver] = useState(() => createDeliveryThrottle<RichTextValue>(throttleDelay, (next) => onChangeRef.current?.(next)));
  const initialValue = useRef(value);
  const editorRef = useRef<Editor | null>(null);
  const [imageDialogOpen, setImageDialogOpen] = useState(false);

  const editor = useEditor({
    extensions: editorExtensions(placeholder),
    immediatelyRender: true,
    shouldRerenderOnTransaction: false,
    editorProps: {
      attributes: {
        autocomplete: "off",
        autocorrect: "off",
        autocapitalize: "off",
        spellcheck: "true",
        "aria-label": placeholder || "Editor",
        class: cn("min-h-full", editorClassName),
      },
      handleDrop: (view: EditorView, event: DragEvent, _slice, moved: boolean) => {
        const files = filesOf(event.dataTransfer?.files);
        if (moved || files.length === 0 || !editorRef.current) return false;
        event.preventDefault();
        const position = view.posAtCoords({ left: event.clientX, top: event.clientY })?.pos;
        void insertImageFiles(editorRef.current, files, position, uploaderRef.current);
        return true;
      },
      handlePaste: (_view: EditorView, event: ClipboardEvent) => {
        const files = filesOf(event.clipboardData?.files);
        if (files.length === 0 || !editorRef.current) return false;
        event.preventDefault();
        void insertImageFiles(editorRef.current, files, undefined, uploaderRef.current);
        return true;
      },
    },
    onCreate: ({ editor: created }) => {
      const initial = initialValue.current;
      if (!created.isEmpty || isEmptyValue(initial)) return;
      try {
        created.commands.setContent(initial!, { emitUpdate: false });
      } catch (error) {
        console.error("[editor] the initial content could not be loaded", error);
      }
    },
    onUpdate: ({ editor: updated }) => deliver(editorOutput(updated, outputRef.current)),
    onBlur: ({ editor: blurred }) => onBlurRef.current?.(editorOutput(blurred, outputRef.current)),
  });
  editorRef.current = editor;

  const saveLink = (values: LinkValues) => {
    if (!isAllowedLinkHref(values.url)) return;
    const { from, to } = editor.state.selection;
    const text = values.text || values.url;
    editor
      .chain()
      .focus()
      .insertContentAt(
        { from, to },
        { type: "text", text, marks: [{ type: "link", attrs: { href: values.url, target: values.openInNewTab ? "_blank" : "" } }] },
      )
      .unsetMark("link")
      .splitBlock({ keepMarks: false })
      .run();
  };

  return (
    <div
      data-slot="rich-text-editor"
      className={cn("flex min-h-0 flex-col overflow-hidden rounded-xl border bg-background shadow-sm", className)}
    >
      <Toolbar editor={editor} onOpenImageDialog={() => setImageDialogOpen(true)} onSaveLink={saveLink} />
      {/* eslint-disable-next-line jsx-a11y/click-events-have-key-events, jsx-a11y/no-static-element-interactions -- a click on the margin focuses the editor, which the keyboard reaches directly */}
      <div
        data-slot="rich-text-content"
        className={cn("min-h-0 flex-1 overflow-auto", editorContentClassName)}
        onClick={() => editor.commands.focus()}
      >
        <EditorContent editor={editor} className="h-full" />
      </div>
      <LinkBubble editor={editor} />
      <ImageDialog
        open={imageDialogOpen}
        onOpenChange={setImageDialogOpen}
        onLink={(src) =>
          editor
            .chain()
            .focus()
            .insertContent({ type: "image", attrs: { src, id: randomImageId() } })
            .run()
        }
        onFiles={(files) => void insertImageFiles(editor, files, undefined, uploaderRef.current)}
      />
    </div>
  );
}

function LinkBubble({ editor }: { editor: Editor }) {
  const link = useEditorState({
    editor,
    selector: ({ editor: current }) => {
      const attrs = current.getAttributes("link") as { href?: string; target?: string };
      const { from, to } = current.state.selection;
      return { href: attrs.href ?? "", target: attrs.target ?? "", text: current.state.doc.textBetween(from, to, " ") };
    },
  });
  const [editing, setEditing] = useState(false);
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), 1000);
    return () => window.clearTimeout(timer);
  }, [copied]);

  return (
    <BubbleMenu
      editor={editor}
      shouldShow={({ editor: current, from, to }) => from !== to && current.isActive("link") && Boolean(current.getAttributes("link").href)}
      options={{ placement: "bottom" }}
      className="z-50 flex items-center gap-1 rounded-full border bg-popover p-1 shadow-md"
    >
      <Popover open={editing} onOpenChange={setEditing}>
        <PopoverTrigger asChild>
          <Button type="button" variant="ghost" size="icon-xs" aria-label="Edit link">
            <PencilIcon />
          </Button>
        </PopoverTrigger>
        <PopoverContent className="w-80">
          <LinkEditBlock
            defaults={{ url: link.href, text: link.text, openInNewTab: link.target === "_blank" }}
            onSave={(values) => {
              editor
                .chain()
                .focus()
                .extendMarkRange("link")
                .insertContent({
                  type: "text",
                  text: values.text || values.url,
                  marks: [{ type: "link", attrs: { href: values.url, target: values.openInNewTab ? "_blank" : "" } }],
                })
                .run();
              setEditing(false);
            }}
          />
        </PopoverContent>
      </Popover>
      <Button
        type="button"
        variant="ghost"
        size="icon-xs"
        aria-label="Open link in a new tab"
        onClick={() => {
          if (isAllowedLinkHref(link.href)) window.open(link.href, "_blank", "noopener,noreferrer");
        }}
      >
        <ExternalLinkIcon />
      </Button>
      <Button
        type="button"
        variant="ghost"
        size="icon-xs"
        aria-label="Clear link"
        onClick={() => editor.chain().focus().extendMarkRange("link").unsetLink().run()}
      >
        <UnlinkIcon />
      </Button>
      <Tooltip open={copied || undefined}>
        <TooltipTrigger asChild>
          <Button
            type="button"
            variant="ghost"
            size="icon-xs"
            aria-label="Copy"
            onClick={() =>
              void navigator.clipboard.writeText(link.href).then(
                () => setCopied(true),
                () => setCopied(false),
              )
            }
          >
            <CopyIcon />
          </Button>
        </TooltipTrigger>
        <TooltipContent>{copied ? "Copied!" : "Copy"}</TooltipContent>
      </Tooltip>
    </BubbleMenu>
  );
}
