#pragma once
// Owning wrappers for GLib kinds. Taking over a returned reference (`adopt`) and adding one
// (`ref`) are spelled differently so the ownership rule is visible at each call.
#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace ulmio::ax::glib {

template <class T>
class ObjectPtr {
 public:
  ObjectPtr() = default;
  static ObjectPtr adopt(T* raw) { return ObjectPtr(raw); }
  static ObjectPtr ref(T* raw) { return ObjectPtr(raw ? static_cast<T*>(g_object_ref(raw)) : nullptr); }
  ObjectPtr(const ObjectPtr& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
  ObjectPtr(ObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ObjectPtr& operator=(ObjectPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ObjectPtr() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit ObjectPtr(T* p) : p_(p) {}
  T* p_ = nullptr;
};

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
// A GVariant reference; `adopt_variant` for returned references (sinks floating ones).
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
inline VariantPtr adopt_variant(GVariant* v) { return VariantPtr(v ? g_variant_take_ref(v) : nullptr); }

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct StrFree {
  void operator()(gchar* s) const { g_free(s); }
};
using StrPtr = std::unique_ptr<gchar, StrFree>;

struct MainContextUnref {
  void operator()(GMainContext* c) const { g_main_context_unref(c); }
};
using MainContextPtr = std::unique_ptr<GMainContext, MainContextUnref>;

struct KeyFileFree {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

inline std::string take_string(gchar* s) {
  StrPtr owned(s);
  return s ? std::string(s) : std::string();
}

}  // namespace ulmio::ax::glib
