export { OnboardingScreen, OnboardingSteps } from "./onboarding-screen";
