// Choices offered in the composer and helpers for attachment chips.

export interface ChatOption {
  id: string;
  label: string;
  description: string;
}

export const ChatModelOptions: readonly ChatOption[] = [
  { id: "auto", label: "Auto", description: "Ulmio chooses Default or Pro for the task." },
  { id: "vexa", label: "Default", description: "Fast, capable answers for everyday work." },
  { id: "brond", label: "Pro", description: "Deeper work, complex tools, and careful analysis." },
];

export const ReasoningEffortOptions: readonly ChatOption[] = [
  { id: "none", label: "None", description: "Fastest direct response." },
  { id: "low", label: "Low", description: "A little extra thought." },
  { id: "medium", label: "Medium", description: "Balanced speed and depth." },
  { id: "high", label: "High", description: "More deliberate reasoning." },
  { id: "xhigh", label: "Extra high", description: "Thorough analysis for hard work." },
  { id: "max", label: "Max", description: "Maximum available reasoning." },
];

/** The option's label; a value not in the table shows as its id. */
export function optionLabel(options: readonly ChatOption[], id: string): string {
  return options.find((option) => option.id === id)?.label ?? id;
}

const MIME_TYPES: Record<string, string> = {
  pdf: "application/pdf",
  txt: "text/plain",
  md: "text/markdown",
  csv: "text/csv",
  json: "application/json",
  html: "text/html",
  xml: "application/xml",
  yaml: "application/yaml",
  yml: "application/yaml",
  js: "text/javascript",
  jsx: "text/javascript",
  ts: "text/typescript",
  tsx: "text/typescript",
  py: "text/x-python",
  rs: "text/x-rust",
};

export function mimeTypeForPath(path: string): string | undefined {
  const dot = path.lastIndexOf(".");
  const extension = (dot === -1 ? path : path.slice(dot + 1)).toLowerCase();
  return Object.hasOwn(MIME_TYPES, extension) ? MIME_TYPES[extension] : undefined;
}

export function fileSizeText(size: number | undefined): string | undefined {
  if (size === undefined) return undefined;
  if (size < 1024) return `${size} B`;
  if (size < 1_048_576) return `${Math.max(1, Math.round(size / 1024))} KB`;
  const megabytes = size / 1_048_576;
  return size < 10_485_760 ? `${megabytes.toFixed(1)} MB` : `${Math.round(megabytes)} MB`;
}
