import type { ReactNode } from "react";
import { Link } from "react-router";
import logomark from "@/shell/assets/logomark.svg";
import { Card, CardContent, CardDescription, CardHeader } from "@/shell/ui/card";

/** The frame of the sign-in and sign-up pages: logomark, a card, and a line linking the other. */
export function AuthPage(props: {
  title: string;
  subtitle: string;
  prompt: string;
  linkTo: string;
  linkLabel: string;
  children: ReactNode;
}) {
  return (
    <main className="flex min-h-dvh flex-col items-center justify-center gap-6 bg-background px-4 py-10">
      <img src={logomark} alt="Ulmio" className="h-12" />
      <Card className="w-full max-w-sm">
        <CardHeader className="text-center">
          <h1 data-slot="card-title" className="text-xl leading-snug font-medium">
            {props.title}
          </h1>
          <CardDescription>{props.subtitle}</CardDescription>
        </CardHeader>
        <CardContent>{props.children}</CardContent>
      </Card>
      <p className="text-sm text-muted-foreground">
        {props.prompt}{" "}
        <Link to={props.linkTo} className="font-medium text-primary underline-offset-4 hover:underline">
          {props.linkLabel}
        </Link>
      </p>
    </main>
  );
}
