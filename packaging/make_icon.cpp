// Writes the application icon as a PNG of the given side: the product's mark, a filled disc in
// the product colour on a transparent square (the same mark as the default window icon).
// Usage: make_icon SIDE OUTPUT.png
#include <cairo.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>

int main(int argc, char** argv) {
  int side = 0;
  const std::string_view text = argc == 3 ? argv[1] : "";
  if (std::from_chars(text.data(), text.data() + text.size(), side).ec != std::errc() ||
      side < 16 || side > 1024) {
    std::fputs("usage: make_icon SIDE OUTPUT.png (SIDE from 16 to 1024)\n", stderr);
    return 2;
  }
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side), &cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                        &cairo_destroy);
  // The window icon's disc: radius 15 on a side of 32.
  cairo_arc(cr.get(), side / 2.0, side / 2.0, side * 15.0 / 32.0, 0, 2 * 3.141592653589793);
  cairo_set_source_rgb(cr.get(), 0x4f / 255.0, 0x46 / 255.0, 0xe5 / 255.0);
  cairo_fill(cr.get());
  cairo_surface_flush(surface.get());
  if (cairo_surface_write_to_png(surface.get(), argv[2]) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
