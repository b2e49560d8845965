// The state every sign-in, sign-up and reset form keeps: its fields, its error and whether it is
// busy, and the one submit sequence (check the rules, show it busy, word a failure).
//
// Before the SDK has loaded the forms are already on screen (the early screen). What the user
// does there is kept in a draft per form, and the full form, which replaces the early one's
// elements, takes it over once: the fields, the field that had the focus, a submit that was
// asked for meanwhile, and the step the form had open (the password reset, say).
import { useEffect, useRef, useState, type ChangeEvent, type FormEvent } from "react";
import type { z } from "zod";
import { useI18n } from "@/shell/i18n";
import { firstError } from "./validation";

type Draft = { values: Record<string, string>; focused: string | null; submitted: boolean; step?: string };

const drafts = new Map<string, Draft>();

function draftOf(form: string): Draft {
  let draft = drafts.get(form);
  if (!draft) {
    draft = { values: {}, focused: null, submitted: false };
    drafts.set(form, draft);
  }
  return draft;
}

/** The step the early form `form` had open, for the full form to open at; undefined otherwise. */
export function handedStep(form: string): string | undefined {
  return drafts.get(form)?.step;
}

/** Keeps the step the early form `form` has open, for the full form that replaces it. */
export function keepStep(form: string, step: string): void {
  draftOf(form).step = step;
}

export type AuthFormOptions<V extends Record<string, string>> = {
  /** The draft's name; one per form. */
  form: string;
  empty: V;
  /** True while the SDK has not loaded: the form takes typing, and holds a submit. */
  early: boolean;
  schema: z.ZodType;
  /** What the submit does once the fields pass the rules. */
  action: (values: V) => Promise<void>;
  /** The form's error text for a failed action. */
  failure: (error: unknown) => string;
};

export function useAuthForm<V extends Record<string, string>>({ form, empty, early, schema, action, failure }: AuthFormOptions<V>) {
  const { t } = useI18n();
  const [values, setValues] = useState<V>(() => ({ ...empty, ...drafts.get(form)?.values }));
  const [error, setError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const inputs = useRef(new Map<string, HTMLInputElement>());

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    setError(null);
    const invalid = firstError(schema, values);
    if (invalid) {
      setError(t(invalid));
      return;
    }
    setSubmitting(true);
    if (early) {
      draftOf(form).submitted = true;
      return;
    }
    try {
      await action(values);
    } catch (e) {
      setError(failure(e));
    } finally {
      setSubmitting(false);
    }
  };

  useEffect(() => {
    if (early) return;
    // Only the form on screen at the handover takes a draft; the others' drafts (a form the user
    // left on the early screen) go, so no held submit goes out when such a form opens later.
    const handed = drafts.get(form);
    drafts.clear();
    if (!handed) return;
    if (handed.focused && !document.activeElement?.closest("input, textarea, button, select")) inputs.current.get(handed.focused)?.focus();
    if (handed.submitted) void submit();
    // Once, when the SDK has loaded: `submit` reads the fields of this first render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [early]);

  /** The props that tie an input to the field `name`. */
  const field = (name: keyof V & string) => ({
    ref: (input: HTMLInputElement | null) => {
      if (input) inputs.current.set(name, input);
      else inputs.current.delete(name);
    },
    value: values[name],
    onChange: (e: ChangeEvent<HTMLInputElement>) => {
      const value = e.target.value;
      setValues((current) => ({ ...current, [name]: value }));
      if (early) draftOf(form).values[name] = value;
    },
    onFocus: () => {
      if (early) draftOf(form).focused = name;
    },
    onBlur: () => {
      if (early) draftOf(form).focused = null;
    },
  });

  return { values, field, error, setError, submitting, setSubmitting, submit };
}
