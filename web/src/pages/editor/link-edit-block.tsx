import { useId, useRef, useState, type FormEvent } from "react";
import { Button } from "@/shell/ui/button";
import { Input } from "@/shell/ui/input";
import { Label } from "@/shell/ui/label";
import { Switch } from "@/shell/ui/switch";
import { isAllowedLinkHref } from "./links";

export interface LinkValues {
  url: string;
  text: string;
  openInNewTab: boolean;
}

export const LINK_SCHEME_MESSAGE = "Use a link that starts with http://, https://, mailto: or tel:";

/** The link form: the web view checks the fields first, then only web, mail and telephone links pass. */
export function LinkEditBlock({ defaults, onSave }: { defaults: Partial<LinkValues>; onSave: (values: LinkValues) => void }) {
  const id = useId();
  const formRef = useRef<HTMLFormElement>(null);
  const urlRef = useRef<HTMLInputElement>(null);
  const [url, setUrl] = useState(defaults.url ?? "");
  const [text, setText] = useState(defaults.text ?? "");
  const [openInNewTab, setOpenInNewTab] = useState(defaults.openInNewTab ?? false);

  const save = (event?: FormEvent) => {
    event?.preventDefault();
    const input = urlRef.current;
    input?.setCustomValidity("");
    if (!formRef.current?.reportValidity()) return;
    if (!isAllowedLinkHref(url)) {
      input?.setCustomValidity(LINK_SCHEME_MESSAGE);
      input?.reportValidity();
      return;
    }
    onSave({ url: url.trim(), text, openInNewTab });
  };

  return (
    <form ref={formRef} data-slot="link-edit-block" className="flex flex-col gap-3" onSubmit={save} noValidate>
      <div className="flex flex-col gap-1.5">
        <Label htmlFor={`${id}-url`}>URL</Label>
        <Input
          ref={urlRef}
          id={`${id}-url`}
          type="url"
          required
          placeholder="Enter URL"
          value={url}
          onChange={(event) => {
            event.currentTarget.setCustomValidity("");
            setUrl(event.currentTarget.value);
          }}
        />
      </div>
      <div className="flex flex-col gap-1.5">
        <Label htmlFor={`${id}-text`}>Display Text (optional)</Label>
        <Input
          id={`${id}-text`}
          type="text"
          placeholder="Enter display text"
          value={text}
          onChange={(event) => setText(event.currentTarget.value)}
        />
      </div>
      <div className="flex items-center gap-2">
        <Label htmlFor={`${id}-tab`}>Open in New Tab</Label>
        <Switch id={`${id}-tab`} checked={openInNewTab} onCheckedChange={setOpenInNewTab} />
      </div>
      <Button type="submit" size="sm" className="self-end">
        Save
      </Button>
    </form>
  );
}
