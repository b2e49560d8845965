// Small pieces shared by the sign-in, sign-up and reset forms.
import type { ComponentProps } from "react";
import { Field, FieldLabel } from "@/shell/ui/field";
import { Input } from "@/shell/ui/input";

export function FormError({ children }: { children?: string | null }) {
  if (!children) return null;
  return (
    <p role="alert" data-slot="form-error" className="text-sm text-destructive">
      {children}
    </p>
  );
}

export function LabelledInput({ id, label, ...props }: ComponentProps<typeof Input> & { id: string; label: string }) {
  return (
    <Field>
      <FieldLabel htmlFor={id}>{label}</FieldLabel>
      <Input id={id} required {...props} />
    </Field>
  );
}
