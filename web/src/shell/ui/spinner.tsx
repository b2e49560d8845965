import type { ComponentProps } from "react";
import { Loader2Icon } from "lucide-react";
import { cn } from "./cn";

export function Spinner({ className, ...props }: ComponentProps<"svg">) {
  return (
    <Loader2Icon
      role="status"
      aria-label="Loading"
      data-slot="spinner"
      strokeWidth={2}
      className={cn("size-4 animate-spin", className)}
      {...props}
    />
  );
}
