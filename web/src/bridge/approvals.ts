// The user's yes or no for risky desktop methods. Questions from every method in flight wait in
// one queue and are shown one at a time, in the order asked; the shown one is denied when its
// time runs out, and a question whose request was cancelled is withdrawn.
import { create } from "zustand";

export const DEFAULT_APPROVAL_TIMEOUT_MS = 30_000;
export const MIN_APPROVAL_TIMEOUT_MS = 1_000;
/**
 * How often the user's activity in the dialog may give the shown question its full time again.
 * Someone reading slowly (a screen reader, a magnifier) gets more time by touching a key, while an
 * unattended question is still denied in the end.
 */
export const MAX_APPROVAL_EXTENSIONS = 10;

export interface ApprovalRequest {
  id: string;
  method: string;
  description: string;
  detail: string;
  timeoutMs: number;
  /** How often the time has been restarted by the user's activity; the countdown restarts with it. */
  extensions: number;
}

interface QueuedRequest extends ApprovalRequest {
  settled: boolean;
  resolve: (allowed: boolean) => void;
  cleanup: () => void;
}

interface ApprovalState {
  pending: ApprovalRequest | null;
  approve: () => void;
  deny: () => void;
  /** The user is active in the dialog: the shown question's time starts again (a limited number of times). */
  extend: () => void;
}

let nextNumber = 1;
let waiting: QueuedRequest[] = [];
let shown: QueuedRequest | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;

export const useApprovalStore = create<ApprovalState>(() => ({
  pending: null,
  approve: () => settleShown(true),
  deny: () => settleShown(false),
  extend: () => extendShown(),
}));

function publicView({ id, method, description, detail, timeoutMs, extensions }: QueuedRequest): ApprovalRequest {
  return { id, method, description, detail, timeoutMs, extensions };
}

function giveOutcome(request: QueuedRequest, allowed: boolean): void {
  if (request.settled) return;
  request.settled = true;
  request.cleanup();
  request.resolve(allowed);
}

function stopTimer(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

function showNext(): void {
  if (shown !== null || waiting.length === 0) return;
  const next = waiting.shift()!;
  shown = next;
  useApprovalStore.setState({ pending: publicView(next) });
  startTimer(next);
}

function startTimer(request: QueuedRequest): void {
  stopTimer();
  timer = setTimeout(() => {
    if (shown === request) settleShown(false);
  }, request.timeoutMs);
}

function extendShown(): void {
  const request = shown;
  if (request === null || request.extensions >= MAX_APPROVAL_EXTENSIONS) return;
  request.extensions += 1;
  startTimer(request);
  useApprovalStore.setState({ pending: publicView(request) });
}

function settleShown(allowed: boolean): void {
  const request = shown;
  if (request === null) return;
  stopTimer();
  shown = null;
  useApprovalStore.setState({ pending: null });
  giveOutcome(request, allowed);
  // A separate step, so the dialog closes before the next question opens it again.
  setTimeout(showNext, 0);
}

function withdraw(request: QueuedRequest): void {
  if (request.settled) return;
  if (shown === request) {
    settleShown(false);
    return;
  }
  waiting = waiting.filter((r) => r !== request);
  giveOutcome(request, false);
}

/** Asks the user; true when allowed, false when denied, timed out or withdrawn. */
export function requestApproval(
  method: string,
  description: string,
  detail: string,
  timeoutMs: number = DEFAULT_APPROVAL_TIMEOUT_MS,
  signal?: AbortSignal,
): Promise<boolean> {
  if (signal?.aborted) return Promise.resolve(false);
  return new Promise<boolean>((resolve) => {
    const request: QueuedRequest = {
      id: `confirm-${nextNumber++}`,
      method,
      description,
      detail,
      timeoutMs: Math.max(Number.isFinite(timeoutMs) ? timeoutMs : DEFAULT_APPROVAL_TIMEOUT_MS, MIN_APPROVAL_TIMEOUT_MS),
      extensions: 0,
      settled: false,
      resolve,
      cleanup: () => {},
    };
    if (signal) {
      const onAbort = () => withdraw(request);
      signal.addEventListener("abort", onAbort, { once: true });
      request.cleanup = () => signal.removeEventListener("abort", onAbort);
    }
    waiting.push(request);
    showNext();
  });
}

/** Denies the shown question and every waiting one. */
export function denyAllApprovals(): void {
  stopTimer();
  const current = shown;
  shown = null;
  useApprovalStore.setState({ pending: null });
  if (current) giveOutcome(current, false);
  const rest = waiting;
  waiting = [];
  for (const request of rest) giveOutcome(request, false);
}

/** Queue state for tests: the ids waiting behind the shown one. */
export function waitingApprovalIds(): string[] {
  return waiting.map((r) => r.id);
}

/** Back to a fresh page (tests). */
export function resetApprovals(): void {
  denyAllApprovals();
  nextNumber = 1;
}
