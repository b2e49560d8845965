// Facts about the application, answered from its compiled-in package information.
import { invoke } from "./invoke";

/** The application's version text, e.g. "0.6.2". */
export function getVersion(): Promise<string> {
  return invoke("plugin:app|version");
}

/** The product name, e.g. "Ulmio". */
export function getName(): Promise<string> {
  return invoke("plugin:app|name");
}

/** The application identifier that names the data directory. */
export function getIdentifier(): Promise<string> {
  return invoke("plugin:app|identifier");
}
