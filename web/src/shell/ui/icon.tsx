import type { ComponentProps } from "react";
import type { LucideIcon } from "lucide-react";

export type IconProps = Omit<ComponentProps<LucideIcon>, "ref"> & {
  /** The glyph of the UI's icon set to draw. */
  icon: LucideIcon;
};

/** Draws one glyph of the icon set with a size, a colour and a stroke width (2 unless given). */
export function Icon({ icon: Glyph, strokeWidth = 2, ...props }: IconProps) {
  return <Glyph data-slot="icon" aria-hidden={props["aria-label"] ? undefined : true} strokeWidth={strokeWidth} {...props} />;
}
