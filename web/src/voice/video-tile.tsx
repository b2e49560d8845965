import { useEffect, useRef } from "react";
import { cn } from "@/shell/ui/cn";
import type { VoiceVideoTrack } from "./types";

/** Shows a video track for as long as the tile is mounted with it. */
export function VideoTile({ track, label, className }: { track: VoiceVideoTrack; label: string; className?: string }) {
  const video = useRef<HTMLVideoElement | null>(null);
  useEffect(() => {
    const element = video.current;
    if (!element) return;
    track.attach(element);
    return () => track.detach(element);
  }, [track]);
  return (
    <figure
      className={cn("relative overflow-hidden rounded-2xl border bg-black", className)}
      data-testid={`tile-${track.source}`}
      aria-label={label}
    >
      <video
        ref={video}
        autoPlay
        playsInline
        muted
        className={cn("size-full", track.source === "screen_share" ? "object-contain" : "object-cover")}
      />
    </figure>
  );
}
