// Facts about the operating system. The shell hands the common ones to every page at start, so
// they are answered without a round trip when present.
import { invoke } from "./invoke";

interface OsPageData {
  eol: string;
  os_type: string;
  platform: string;
  family: string;
  version: string;
  arch: string;
  exe_extension: string;
}

declare global {
  interface Window {
    readonly __ULMIO_OS_INFO__?: OsPageData;
  }
}

function pageData(): OsPageData | undefined {
  return typeof window !== "undefined" ? window.__ULMIO_OS_INFO__ : undefined;
}

function fact<K extends keyof OsPageData>(key: K, command: string): Promise<OsPageData[K]> {
  const data = pageData();
  return data ? Promise.resolve(data[key]) : invoke(`plugin:os|${command}`);
}

/** The line ending of the system's text files. */
export function eol(): string {
  return pageData()?.eol ?? "\n";
}
/** "linux". */
export function type(): Promise<string> {
  return fact("os_type", "os_type");
}
export function platform(): Promise<string> {
  return fact("platform", "platform");
}
/** "unix". */
export function family(): Promise<string> {
  return fact("family", "family");
}
/** The kernel release. */
export function version(): Promise<string> {
  return fact("version", "version");
}
/** The processor architecture, such as "x86_64". */
export function arch(): Promise<string> {
  return fact("arch", "arch");
}
export function exeExtension(): Promise<string> {
  return fact("exe_extension", "exe_extension");
}
/** The user's locale as a BCP 47 tag ("en-US"), or null. */
export function locale(): Promise<string | null> {
  return invoke("plugin:os|locale");
}
