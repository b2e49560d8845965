// The empty page layer of a route whose page has not been built yet. Each such route in
// routes.tsx loads this module; giving it its real page is a change of that one import.
export default function PlaceholderPage() {
  return <div data-slot="empty-page" className="h-full w-full" />;
}
