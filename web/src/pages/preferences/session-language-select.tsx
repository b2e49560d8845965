import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/shell/ui/select";
import { SessionLanguages, sessionLanguageLabel } from "./options";

/** The session language picker that onboarding and the settings screen share. */
export function SessionLanguageSelect({
  value,
  onValueChange,
  label,
  className,
}: {
  value: string;
  onValueChange: (code: string) => void;
  label: string;
  className?: string;
}) {
  return (
    <Select value={value} onValueChange={onValueChange}>
      <SelectTrigger className={className} aria-label={label}>
        <SelectValue>{sessionLanguageLabel(value)}</SelectValue>
      </SelectTrigger>
      <SelectContent>
        {SessionLanguages.map((l) => (
          <SelectItem key={l.code} value={l.code}>
            {l.region ? `${l.label} · ${l.region}` : l.label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
