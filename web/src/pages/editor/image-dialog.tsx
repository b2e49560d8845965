import { useId, useRef, useState, type FormEvent } from "react";
import { Button } from "@/shell/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/shell/ui/dialog";
import { Input } from "@/shell/ui/input";
import { Label } from "@/shell/ui/label";
import { isWebImageSrc } from "./images";

export function ImageDialog({
  open,
  onOpenChange,
  onLink,
  onFiles,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onLink: (url: string) => void;
  onFiles: (files: File[]) => void;
}) {
  const id = useId();
  const [url, setUrl] = useState("");
  const fileRef = useRef<HTMLInputElement>(null);
  const urlRef = useRef<HTMLInputElement>(null);

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const input = urlRef.current;
    input?.setCustomValidity("");
    if (!event.currentTarget.reportValidity()) return;
    if (!isWebImageSrc(url.trim())) {
      input?.setCustomValidity("Use an image link that starts with http:// or https://");
      input?.reportValidity();
      return;
    }
    onLink(url.trim());
    setUrl("");
    onOpenChange(false);
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Select image</DialogTitle>
          <DialogDescription className="sr-only">Upload an image from your computer</DialogDescription>
        </DialogHeader>
        <form className="flex flex-col gap-2" onSubmit={submit} noValidate>
          <Label htmlFor={`${id}-url`}>Attach an image link</Label>
          <div className="flex gap-2">
            <Input
              ref={urlRef}
              id={`${id}-url`}
              type="url"
              required
              placeholder="https://example.com/image.png"
              value={url}
              onChange={(event) => {
                event.currentTarget.setCustomValidity("");
                setUrl(event.currentTarget.value);
              }}
            />
            <Button type="submit">Submit</Button>
          </div>
        </form>
        <Button type="button" variant="outline" onClick={() => fileRef.current?.click()}>
          Upload from your computer
        </Button>
        <input
          ref={fileRef}
          type="file"
          accept="image/*"
          multiple
          hidden
          data-testid="image-file-input"
          onChange={(event) => {
            const files = Array.from(event.currentTarget.files ?? []);
            event.currentTarget.value = "";
            if (files.length === 0) return;
            onFiles(files);
            onOpenChange(false);
          }}
        />
      </DialogContent>
    </Dialog>
  );
}
