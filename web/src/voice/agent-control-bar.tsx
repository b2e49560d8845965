// The control bar of a voice session: leave, microphone (with its level meter and device
// choice), camera, screen share and the transcript with its chat input.
import { useEffect, useRef, useState } from "react";
import { Captions, ChevronDown, Mic, MicOff, MonitorUp, PhoneOff, Video, VideoOff } from "lucide-react";
import { useI18n } from "@/shell/i18n";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuTrigger,
} from "@/shell/ui/dropdown-menu";
import { useSampledLevel, useVoiceMedia } from "./use-voice-session";
import type { VoiceDevice, VoiceDeviceKind, VoiceSession } from "./types";

export interface AgentControls {
  leave: boolean;
  microphone: boolean;
  camera: boolean;
  screenShare: boolean;
  chat: boolean;
}

const METER_STEPS = [0.02, 0.08, 0.2];

// Labels for assistive technology only; the interface's translation table has no keys for them.
const DEVICE_SELECT_LABELS: Record<VoiceDeviceKind, string> = { audioinput: "Select microphone", videoinput: "Select camera" };

/** How many of the meter's three bars a level lights. */
export function meterBars(level: number): number {
  return METER_STEPS.filter((step) => level >= step).length;
}

export function MicrophoneLevelMeter({ session, active }: { session: VoiceSession; active: boolean }) {
  const lit = meterBars(useSampledLevel(() => session.microphoneLevel(), active));
  return (
    <span
      role="meter"
      aria-label="Microphone level"
      aria-valuemin={0}
      aria-valuemax={3}
      aria-valuenow={lit}
      className="flex h-4 items-center gap-0.5"
    >
      {[1, 2, 3].map((bar) => (
        <span
          key={bar}
          data-lit={bar <= lit}
          className={cn("w-1 rounded-full transition-all", bar <= lit ? "bg-primary" : "bg-muted-foreground/30")}
          style={{ height: `${4 + bar * 3}px` }}
        />
      ))}
    </span>
  );
}

/** Lists the devices of a kind, again when the system's list changes or access is granted. */
function useDevices(session: VoiceSession, kind: VoiceDeviceKind, capturing: boolean) {
  const { devicesRevision, activeDevices } = useVoiceMedia(session);
  const [devices, setDevices] = useState<VoiceDevice[]>([]);
  const asked = useRef(false);
  const list = (requestPermissions: boolean) =>
    session
      .listDevices(kind, requestPermissions)
      .then(setDevices, (error: unknown) => console.error("[voice] Listing devices failed", error));
  useEffect(() => {
    let current = true;
    session.listDevices(kind, false).then(
      (found) => current && setDevices(found),
      (error: unknown) => console.error("[voice] Listing devices failed", error),
    );
    return () => {
      current = false;
    };
  }, [session, kind, devicesRevision, capturing]);
  const withIds = devices.filter((d) => d.deviceId !== "");
  return {
    devices: withIds,
    active: activeDevices[kind],
    /** The first opening asks the system for access, which makes every device's id known. */
    opened: () => {
      if (asked.current) return;
      asked.current = true;
      void list(true);
    },
  };
}

export function DeviceSelect({ session, kind, capturing }: { session: VoiceSession; kind: VoiceDeviceKind; capturing: boolean }) {
  const { devices, active, opened } = useDevices(session, kind, capturing);
  if (devices.length < 2) return null;
  const label = DEVICE_SELECT_LABELS[kind];
  return (
    <DropdownMenu onOpenChange={(open) => open && opened()}>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="icon" aria-label={label}>
          <ChevronDown className="size-4" />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent aria-label={label}>
        <DropdownMenuRadioGroup
          value={active ?? ""}
          onValueChange={(deviceId) => {
            session
              .switchActiveDevice(kind, deviceId)
              .catch((error: unknown) => console.error("[voice] Switching the device failed", error));
          }}
        >
          {devices.map((device, index) => (
            <DropdownMenuRadioItem key={device.deviceId} value={device.deviceId}>
              {device.label || `${index + 1}`}
            </DropdownMenuRadioItem>
          ))}
        </DropdownMenuRadioGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

/** Runs one toggle at a time; a second press while one is on its way is ignored. */
function useToggle() {
  const [busy, setBusy] = useState(false);
  const run = (label: string, action: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    action()
      .catch((error: unknown) => console.error(`[voice] ${label} failed`, error))
      .finally(() => setBusy(false));
  };
  return { busy, run };
}

export function AgentControlBar(props: {
  session: VoiceSession;
  controls: AgentControls;
  transcriptOpen: boolean;
  onTranscriptToggle: () => void;
  onLeave: () => void;
}) {
  const { t } = useI18n();
  const { session, controls, transcriptOpen, onTranscriptToggle, onLeave } = props;
  const media = useVoiceMedia(session);
  const microphone = useToggle();
  // One for both video sources, since turning one on turns the other off.
  const video = useToggle();

  const setCamera = (on: boolean) =>
    video.run("Camera", async () => {
      // The camera and the screen share take the same tile: one goes off when the other comes on.
      if (on && media.screenShareEnabled) await session.setScreenShareEnabled(false);
      await session.setCameraEnabled(on);
    });
  const setScreenShare = (on: boolean) =>
    video.run("Screen share", async () => {
      if (on && media.cameraEnabled) await session.setCameraEnabled(false);
      await session.setScreenShareEnabled(on);
    });

  return (
    <div role="toolbar" aria-label={t("agent.controls")} className="flex flex-wrap items-center justify-center gap-2 p-4">
      {controls.microphone && (
        <div className="flex items-center rounded-full border">
          <Button
            variant={media.microphoneEnabled ? "secondary" : "outline"}
            aria-label={t("agent.toggleMicrophone")}
            aria-pressed={media.microphoneEnabled}
            disabled={microphone.busy}
            onClick={() => microphone.run("Microphone", () => session.setMicrophoneEnabled(!media.microphoneEnabled))}
          >
            {media.microphoneEnabled ? <Mic className="size-4" /> : <MicOff className="size-4" />}
            {media.microphoneEnabled && <MicrophoneLevelMeter session={session} active />}
          </Button>
          <DeviceSelect session={session} kind="audioinput" capturing={media.microphoneEnabled} />
        </div>
      )}
      {controls.camera && (
        <div className="flex items-center rounded-full border">
          <Button
            variant={media.cameraEnabled ? "secondary" : "outline"}
            size="icon"
            aria-label={t("agent.toggleCamera")}
            aria-pressed={media.cameraEnabled}
            disabled={video.busy}
            onClick={() => setCamera(!media.cameraEnabled)}
          >
            {media.cameraEnabled ? <Video className="size-4" /> : <VideoOff className="size-4" />}
          </Button>
          <DeviceSelect session={session} kind="videoinput" capturing={media.cameraEnabled} />
        </div>
      )}
      {controls.screenShare && (
        <Button
          variant={media.screenShareEnabled ? "secondary" : "outline"}
          size="icon"
          aria-label={t("agent.toggleScreen")}
          aria-pressed={media.screenShareEnabled}
          disabled={video.busy}
          onClick={() => setScreenShare(!media.screenShareEnabled)}
        >
          <MonitorUp className="size-4" />
        </Button>
      )}
      {controls.chat && (
        <Button
          variant={transcriptOpen ? "secondary" : "outline"}
          size="icon"
          aria-label={t("agent.toggleTranscript")}
          aria-pressed={transcriptOpen}
          onClick={onTranscriptToggle}
        >
          <Captions className="size-4" />
        </Button>
      )}
      {controls.leave && (
        <Button variant="destructive" onClick={onLeave}>
          <PhoneOff className="size-4" />
          {t("agent.endCall")}
        </Button>
      )}
    </div>
  );
}
