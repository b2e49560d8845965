#pragma once
// Owners of cairo objects, for every module that draws with cairo. Each takes over the reference
// that a cairo_*_create call returned.
#include <cairo.h>

#include <memory>

namespace cairo {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct FontFaceDestroy {
  void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};
struct RegionDestroy {
  void operator()(cairo_region_t* r) const { cairo_region_destroy(r); }
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDestroy>;
using FontFacePtr = std::unique_ptr<cairo_font_face_t, FontFaceDestroy>;
using RegionPtr = std::unique_ptr<cairo_region_t, RegionDestroy>;

}  // namespace cairo
