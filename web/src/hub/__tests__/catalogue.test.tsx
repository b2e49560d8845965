import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { IntegrationCatalogue, IntegrationIcon, uncataloguedIntegration } from "../catalogue";

describe("the catalogue's icons", () => {
  it("draws a pictogram for every catalogued service, a letter only for one it does not know", () => {
    for (const entry of IntegrationCatalogue) {
      const { container, unmount } = render(<IntegrationIcon entry={entry} />);
      expect(container.querySelector("svg text"), entry.name).toBeNull();
      expect(container.querySelectorAll("svg > :not(rect:first-child)").length, entry.name).toBeGreaterThan(0);
      unmount();
    }
    const { container } = render(<IntegrationIcon entry={uncataloguedIntegration("pipedrive")} />);
    expect(container.querySelector("svg text")?.textContent).toBe("?");
  });
});
