import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { ForgotPasswordForm } from "../forgot-password-form";
import { OtpVerification } from "../otp-verification";
import { SignInForm } from "../sign-in-form";
import { SignUpForm } from "../sign-up-form";
import { attempt, fakeSdk, renderWithSdk, serviceError } from "./fake-sdk";

beforeEach(() => localStorage.setItem("ulmio:interface-locale", "en"));

const user = () => userEvent.setup();

async function fillSignIn(email: string, password: string) {
  const u = user();
  await u.type(screen.getByLabelText("Email address"), email);
  await u.type(screen.getByLabelText("Password"), password);
  await u.click(screen.getByRole("button", { name: "Sign in" }));
  return u;
}

describe("SignInForm", () => {
  describe("given bad input", () => {
    it.each([
      ["an address without a domain ending", "ada@example", "long enough", "Please enter a valid email address"],
      ["a password of seven characters", "ada@example.test", "1234567", "Password must be at least 8 characters"],
    ])("with %s shows the rule's message and sends nothing", async (_what, email, password, message) => {
      const sdk = fakeSdk();
      renderWithSdk(<SignInForm />, sdk);
      await fillSignIn(email, password);
      expect(await screen.findByRole("alert")).toHaveTextContent(message);
      expect(sdk.signIn.create).not.toHaveBeenCalled();
    });
  });

  it("signs in with a password, activates the session and goes to /", async () => {
    const sdk = fakeSdk();
    renderWithSdk(<SignInForm />, sdk);
    await fillSignIn("ada@example.test", "correct horse");
    await waitFor(() => expect(screen.getByTestId("location")).toHaveTextContent(/^\/$/));
    expect(sdk.signIn.create).toHaveBeenCalledWith({ strategy: "password", identifier: "ada@example.test", password: "correct horse" });
    expect(sdk.setActive).toHaveBeenCalledWith({ session: "sess_1" });
  });

  it("before the SDK has loaded, holds a submit; the full form sends it with what was typed, once", async () => {
    const early = fakeSdk({ isLoaded: false });
    const first = renderWithSdk(<SignInForm />, early);
    await fillSignIn("ada@example.test", "correct horse");
    expect(early.signIn.create).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Signing in…" })).toBeDisabled();
    first.unmount();

    const sdk = fakeSdk();
    const full = renderWithSdk(<SignInForm />, sdk);
    await waitFor(() => expect(screen.getByTestId("location")).toHaveTextContent(/^\/$/));
    expect(sdk.signIn.create).toHaveBeenCalledTimes(1);
    expect(sdk.signIn.create).toHaveBeenCalledWith({ strategy: "password", identifier: "ada@example.test", password: "correct horse" });
    full.unmount();

    const next = fakeSdk();
    renderWithSdk(<SignInForm />, next);
    expect(screen.getByLabelText("Email address")).toHaveValue("");
    expect(screen.getByLabelText("Password")).toHaveValue("");
    expect(next.signIn.create).not.toHaveBeenCalled();
  });

  it("keeps the text and the focused field when the full form replaces the early one mid-typing", async () => {
    const first = renderWithSdk(<SignInForm />, fakeSdk({ isLoaded: false }));
    const u = user();
    await u.type(screen.getByLabelText("Email address"), "ada@example.test");
    await u.type(screen.getByLabelText("Password"), "correct");
    first.unmount();

    const sdk = fakeSdk();
    renderWithSdk(<SignInForm />, sdk);
    const password = screen.getByLabelText("Password");
    await waitFor(() => expect(password).toHaveFocus());
    await user().keyboard(" horse{Enter}");
    await waitFor(() =>
      expect(sdk.signIn.create).toHaveBeenCalledWith({ strategy: "password", identifier: "ada@example.test", password: "correct horse" }),
    );
  });

  describe("when a second factor is needed", () => {
    it("prefers totp over an e-mail code and prepares nothing", async () => {
      const sdk = fakeSdk();
      sdk.signIn.create.mockResolvedValue(
        attempt("needs_second_factor", {
          supportedSecondFactors: [{ strategy: "email_code", emailAddressId: "idn_1" }, { strategy: "totp" }],
        }),
      );
      renderWithSdk(<SignInForm />, sdk);
      await fillSignIn("ada@example.test", "correct horse");
      expect(await screen.findByText("Check your email")).toBeInTheDocument();
      expect(sdk.signIn.prepareSecondFactor).not.toHaveBeenCalled();
      await user().keyboard("123456");
      await waitFor(() => expect(sdk.signIn.attemptSecondFactor).toHaveBeenCalledWith({ strategy: "totp", code: "123456" }));
      await waitFor(() => expect(screen.getByTestId("location")).toHaveTextContent(/^\/$/));
      expect(sdk.setActive).toHaveBeenCalledWith({ session: "sess_2" });
    });

    it("prepares a text-message code with the phone number before the code view shows", async () => {
      const sdk = fakeSdk();
      sdk.signIn.create.mockResolvedValue(
        attempt("needs_second_factor", {
          supportedSecondFactors: [{ strategy: "backup_code" }, { strategy: "phone_code", phoneNumberId: "idn_9" }],
        }),
      );
      renderWithSdk(<SignInForm />, sdk);
      await fillSignIn("ada@example.test", "correct horse");
      await screen.findByText("Check your email");
      expect(sdk.signIn.prepareSecondFactor).toHaveBeenCalledWith({ strategy: "phone_code", phoneNumberId: "idn_9" });
    });

    it("takes a backup code in a plain text field", async () => {
      const sdk = fakeSdk();
      sdk.signIn.create.mockResolvedValue(attempt("needs_second_factor", { supportedSecondFactors: [{ strategy: "backup_code" }] }));
      renderWithSdk(<SignInForm />, sdk);
      const u = await fillSignIn("ada@example.test", "correct horse");
      const field = await screen.findByLabelText("Verification code");
      expect(field).toHaveAttribute("data-slot", "input");
      await u.type(field, "abcd-efgh-1234");
      await u.click(screen.getByRole("button", { name: "Sign in" }));
      await waitFor(() => expect(sdk.signIn.attemptSecondFactor).toHaveBeenCalledWith({ strategy: "backup_code", code: "abcd-efgh-1234" }));
    });

    it("shows a wrong code's message and keeps the code view", async () => {
      const sdk = fakeSdk();
      sdk.signIn.create.mockResolvedValue(
        attempt("needs_second_factor", { supportedSecondFactors: [{ strategy: "email_code", emailAddressId: "idn_1" }] }),
      );
      sdk.signIn.attemptSecondFactor.mockRejectedValue(serviceError("Incorrect code"));
      renderWithSdk(<SignInForm />, sdk);
      await fillSignIn("ada@example.test", "correct horse");
      await screen.findByText("Check your email");
      await user().keyboard("000000");
      expect(await screen.findByRole("alert")).toHaveTextContent("Incorrect code");
      expect(screen.getByText("Check your email")).toBeInTheDocument();
    });

    it("with no factor of the four shows that something went wrong", async () => {
      const sdk = fakeSdk();
      sdk.signIn.create.mockResolvedValue(attempt("needs_second_factor", { supportedSecondFactors: [{ strategy: "passkey" }] }));
      renderWithSdk(<SignInForm />, sdk);
      await fillSignIn("ada@example.test", "correct horse");
      expect(await screen.findByRole("alert")).toHaveTextContent("Something went wrong");
    });
  });

  describe("when the service refuses", () => {
    it.each([
      [
        "a list of service errors",
        serviceError("Password is incorrect. Try again, or use another method."),
        "Password is incorrect. Try again, or use another method.",
      ],
      ["an empty list", Object.assign(new Error("x"), { errors: [] }), "x"],
      ["an error object", new Error("Load failed"), "Load failed"],
      ["neither", "a bare text", "An unexpected error occurred"],
    ])("with %s shows its text and keeps the inputs", async (_what, error, text) => {
      const sdk = fakeSdk();
      sdk.signIn.create.mockRejectedValue(error);
      renderWithSdk(<SignInForm />, sdk);
      await fillSignIn("ada@example.test", "correct horse");
      expect(await screen.findByRole("alert")).toHaveTextContent(text);
      expect(screen.getByLabelText("Email address")).toHaveValue("ada@example.test");
      expect(screen.getByRole("button", { name: "Sign in" })).toBeEnabled();
    });
  });
});

describe("ForgotPasswordForm", () => {
  async function requestCode(sdk: ReturnType<typeof fakeSdk>) {
    renderWithSdk(<ForgotPasswordForm onBack={() => {}} />, sdk);
    const u = user();
    await u.type(screen.getByLabelText("Email address"), "ada@example.test");
    await u.click(screen.getByRole("button", { name: "Send reset code" }));
    await screen.findByText("Check your email");
    return u;
  }

  it("a reset asked on the early screen is dropped at the handover, not sent when the form opens later", async () => {
    const early = renderWithSdk(<ForgotPasswordForm onBack={() => {}} />, fakeSdk({ isLoaded: false }));
    const u = user();
    await u.type(screen.getByLabelText("Email address"), "ada@example.test");
    await u.click(screen.getByRole("button", { name: "Send reset code" }));
    early.unmount();
    // The full screen opens on the sign-in form, which takes the handover.
    renderWithSdk(<SignInForm />, fakeSdk()).unmount();

    const sdk = fakeSdk();
    renderWithSdk(<ForgotPasswordForm onBack={() => {}} />, sdk);
    expect(screen.getByLabelText("Email address")).toHaveValue("");
    expect(sdk.signIn.create).not.toHaveBeenCalled();
  });

  it("a reset opened on the early sign-in form stays open at the handover and sends the held request, once", async () => {
    const early = renderWithSdk(<SignInForm />, fakeSdk({ isLoaded: false }));
    const u = user();
    await u.click(screen.getByRole("button", { name: "Forgot password?" }));
    await u.type(screen.getByLabelText("Email address"), "ada@example.test");
    await u.click(screen.getByRole("button", { name: "Send reset code" }));
    early.unmount();

    const sdk = fakeSdk();
    const full = renderWithSdk(<SignInForm />, sdk);
    await screen.findByText("Check your email");
    expect(sdk.signIn.create).toHaveBeenCalledTimes(1);
    expect(sdk.signIn.create).toHaveBeenCalledWith({ strategy: "reset_password_email_code", identifier: "ada@example.test" });
    full.unmount();

    // Handed over once: a later sign-in form opens on the form itself.
    renderWithSdk(<SignInForm />, fakeSdk());
    expect(screen.getByRole("button", { name: "Sign in" })).toBeInTheDocument();
  });

  it("a code of three characters shows the code's label and sends nothing", async () => {
    const sdk = fakeSdk();
    const u = await requestCode(sdk);
    expect(sdk.signIn.create).toHaveBeenCalledWith({ strategy: "reset_password_email_code", identifier: "ada@example.test" });
    await u.type(screen.getByLabelText("Verification code"), "123");
    await u.type(screen.getByLabelText("New password"), "long enough");
    await u.click(screen.getByRole("button", { name: "Reset your password" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Verification code");
    expect(sdk.signIn.attemptFirstFactor).not.toHaveBeenCalled();
  });

  it("resets with the code and the new password, then goes to /", async () => {
    const sdk = fakeSdk();
    const u = await requestCode(sdk);
    await u.type(screen.getByLabelText("Verification code"), "123456");
    await u.type(screen.getByLabelText("New password"), "long enough");
    await u.click(screen.getByRole("button", { name: "Reset your password" }));
    await waitFor(() => expect(screen.getByTestId("location")).toHaveTextContent(/^\/$/));
    expect(sdk.signIn.attemptFirstFactor).toHaveBeenCalledWith({
      strategy: "reset_password_email_code",
      code: "123456",
      password: "long enough",
    });
    expect(sdk.setActive).toHaveBeenCalledWith({ session: "sess_3" });
  });

  it("tells an account with a second factor to sign in normally", async () => {
    const sdk = fakeSdk();
    sdk.signIn.attemptFirstFactor.mockResolvedValue(attempt("needs_second_factor"));
    const u = await requestCode(sdk);
    await u.type(screen.getByLabelText("Verification code"), "123456");
    await u.type(screen.getByLabelText("New password"), "long enough");
    await u.click(screen.getByRole("button", { name: "Reset your password" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Two-factor authentication required. Please sign in normally.");
    expect(sdk.setActive).not.toHaveBeenCalled();
  });

  it("shows its own fallback when the request fails without a service message", async () => {
    const sdk = fakeSdk();
    sdk.signIn.create.mockRejectedValue({ weird: true });
    renderWithSdk(<ForgotPasswordForm onBack={() => {}} />, sdk);
    const u = user();
    await u.type(screen.getByLabelText("Email address"), "ada@example.test");
    await u.click(screen.getByRole("button", { name: "Send reset code" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Could not send reset email");
  });
});

describe("SignUpForm", () => {
  async function fill(values: { first?: string; last?: string; email?: string; password?: string }) {
    const u = user();
    if (values.first) await u.type(screen.getByLabelText("First name"), values.first);
    if (values.last) await u.type(screen.getByLabelText("Last name"), values.last);
    if (values.email) await u.type(screen.getByLabelText("Email address"), values.email);
    if (values.password) await u.type(screen.getByLabelText("Password"), values.password);
    await u.click(screen.getByRole("button", { name: "Create your account" }));
    return u;
  }

  it("with a password of seven characters shows its message and sends nothing", async () => {
    const sdk = fakeSdk();
    renderWithSdk(<SignUpForm />, sdk, { at: "/sign-up" });
    await fill({ first: "Ada", last: "L", email: "ada@example.test", password: "1234567" });
    expect(await screen.findByRole("alert")).toHaveTextContent("Password must be at least 8 characters");
    expect(sdk.signUp.create).not.toHaveBeenCalled();
  });

  it("before the SDK has loaded, keeps what was typed and sends a held submit from the full form", async () => {
    const early = fakeSdk({ isLoaded: false });
    const first = renderWithSdk(<SignUpForm />, early, { at: "/sign-up" });
    await fill({ first: "Ada", last: "Lovelace", email: "ada@example.test", password: "correct horse" });
    expect(early.signUp.create).not.toHaveBeenCalled();
    first.unmount();

    const sdk = fakeSdk();
    renderWithSdk(<SignUpForm />, sdk, { at: "/sign-up" });
    expect(await screen.findByText("We sent a verification code to ada@example.test")).toBeInTheDocument();
    expect(sdk.signUp.create).toHaveBeenCalledTimes(1);
    expect(sdk.signUp.create).toHaveBeenCalledWith({
      firstName: "Ada",
      lastName: "Lovelace",
      emailAddress: "ada@example.test",
      password: "correct horse",
    });
  });

  it("creates the account, sends a code, verifies it and goes to /", async () => {
    const sdk = fakeSdk();
    renderWithSdk(<SignUpForm />, sdk, { at: "/sign-up" });
    const u = await fill({ first: "Ada", last: "Lovelace", email: "ada@example.test", password: "correct horse" });
    expect(await screen.findByText("We sent a verification code to ada@example.test")).toBeInTheDocument();
    expect(sdk.signUp.create).toHaveBeenCalledWith({
      firstName: "Ada",
      lastName: "Lovelace",
      emailAddress: "ada@example.test",
      password: "correct horse",
    });
    expect(sdk.signUp.prepareEmailAddressVerification).toHaveBeenCalledWith({ strategy: "email_code" });
    await u.keyboard("654321");
    await waitFor(() => expect(screen.getByTestId("location")).toHaveTextContent(/^\/$/));
    expect(sdk.signUp.attemptEmailAddressVerification).toHaveBeenCalledWith({ code: "654321" });
    expect(sdk.setActive).toHaveBeenCalledWith({ session: "sess_4" });
  });

  it("shows a taken address's message and stays on the form", async () => {
    const sdk = fakeSdk();
    sdk.signUp.create.mockRejectedValue(serviceError("That email address is taken. Please try another."));
    renderWithSdk(<SignUpForm />, sdk, { at: "/sign-up" });
    await fill({ first: "Ada", last: "Lovelace", email: "ada@example.test", password: "correct horse" });
    expect(await screen.findByRole("alert")).toHaveTextContent("That email address is taken. Please try another.");
    expect(sdk.signUp.prepareEmailAddressVerification).not.toHaveBeenCalled();
  });

  it("a failed code check without a service message shows 'Verification failed' fallbacks", async () => {
    const sdk = fakeSdk();
    sdk.signUp.attemptEmailAddressVerification.mockRejectedValue(Object.assign(new Error("x"), { errors: [{}] }));
    renderWithSdk(<SignUpForm />, sdk, { at: "/sign-up" });
    const u = await fill({ first: "Ada", last: "Lovelace", email: "ada@example.test", password: "correct horse" });
    await screen.findByText("Check your email");
    await u.keyboard("111111");
    expect(await screen.findByRole("alert")).toHaveTextContent("Verification failed");
  });
});

describe("OtpVerification", () => {
  afterEach(() => vi.useRealTimers());

  it("keeps resend disabled for 30 seconds, and again after each successful resend", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    const onResend = vi.fn(async () => {});
    renderWithSdk(<OtpVerification email="a@b.test" onVerify={async () => {}} onResend={onResend} />, fakeSdk());
    const button = () => screen.getByRole("button", { name: /Resend code/ });
    expect(button()).toHaveTextContent("Resend code in 30s");
    expect(button()).toBeDisabled();
    for (let i = 0; i < 29; i++) await act(async () => vi.advanceTimersByTime(1000));
    expect(button()).toHaveTextContent("Resend code in 1s");
    expect(button()).toBeDisabled();
    await act(async () => vi.advanceTimersByTime(1000));
    expect(button()).toHaveTextContent("Resend code");
    expect(button()).toBeEnabled();
    await act(async () => button().click());
    expect(onResend).toHaveBeenCalledTimes(1);
    expect(button()).toHaveTextContent("Resend code in 30s");
    expect(button()).toBeDisabled();
  });

  it("keeps the countdown spent and the code when a resend fails", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    const onResend = vi.fn(async () => {
      throw new Error("down");
    });
    renderWithSdk(
      <OtpVerification email="a@b.test" onVerify={async () => {}} onResend={onResend} error="Failed to resend code" />,
      fakeSdk(),
    );
    for (let i = 0; i < 30; i++) await act(async () => vi.advanceTimersByTime(1000));
    const button = screen.getByRole("button", { name: "Resend code" });
    await act(async () => button.click());
    expect(button).toHaveTextContent("Resend code");
    expect(button).toBeEnabled();
    expect(screen.getByRole("alert")).toHaveTextContent("Failed to resend code");
  });
});
