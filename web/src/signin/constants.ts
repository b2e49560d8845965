export const OTP_CODE_LENGTH = 6;
export const OTP_RESEND_SECONDS = 30;
