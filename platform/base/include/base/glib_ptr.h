#pragma once
// Owning wrappers for GLib values, for every module that speaks GLib. Taking ownership of a
// returned pointer (`adopt`, or the constructor) and adding a reference to a borrowed one
// (`ref`) are spelled differently, so the two ownership rules never mix at a call site. Raw
// pointers stay for borrowed values only.
#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace glib {

// A GObject (or subclass) reference.
template <class T>
class ObjectPtr {
 public:
  ObjectPtr() = default;
  static ObjectPtr adopt(T* raw) { return ObjectPtr(raw); }
  static ObjectPtr ref(T* raw) {
    if (raw) g_object_ref(raw);
    return ObjectPtr(raw);
  }
  ObjectPtr(const ObjectPtr& o) : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  ObjectPtr(ObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ObjectPtr& operator=(ObjectPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ObjectPtr() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  T* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit ObjectPtr(T* raw) : p_(raw) {}
  T* p_ = nullptr;
};

// A gchar* owned by us (g_free).
class StrPtr {
 public:
  StrPtr() = default;
  explicit StrPtr(gchar* raw) : p_(raw) {}
  static StrPtr adopt(gchar* raw) { return StrPtr(raw); }
  StrPtr(StrPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  StrPtr& operator=(StrPtr&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  StrPtr(const StrPtr&) = delete;
  StrPtr& operator=(const StrPtr&) = delete;
  ~StrPtr() { g_free(p_); }
  gchar* get() const { return p_; }
  std::string_view view() const { return p_ ? std::string_view(p_) : std::string_view(); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  gchar* p_ = nullptr;
};

// A GError*: filled through `out()`, or adopted from a call that handed one back.
class ErrorPtr {
 public:
  ErrorPtr() = default;
  explicit ErrorPtr(GError* raw) : p_(raw) {}
  ErrorPtr(ErrorPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ErrorPtr& operator=(ErrorPtr&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ErrorPtr(const ErrorPtr&) = delete;
  ErrorPtr& operator=(const ErrorPtr&) = delete;
  ~ErrorPtr() {
    if (p_) g_error_free(p_);
  }
  GError** out() { return &p_; }
  GError* get() const { return p_; }
  GError* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  std::string_view message() const { return p_ && p_->message ? p_->message : "unknown error"; }

 private:
  GError* p_ = nullptr;
};

// Memory that GLib hands over to be released with g_free (a decoded buffer, say).
struct Free {
  void operator()(void* p) const { g_free(p); }
};
template <class T>
using FreePtr = std::unique_ptr<T, Free>;

// A GBytes reference.
class BytesPtr {
 public:
  BytesPtr() = default;
  static BytesPtr adopt(GBytes* raw) { return BytesPtr(raw); }
  BytesPtr(BytesPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  BytesPtr& operator=(BytesPtr&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  BytesPtr(const BytesPtr&) = delete;
  BytesPtr& operator=(const BytesPtr&) = delete;
  ~BytesPtr() {
    if (p_) g_bytes_unref(p_);
  }
  GBytes* get() const { return p_; }

 private:
  explicit BytesPtr(GBytes* raw) : p_(raw) {}
  GBytes* p_ = nullptr;
};

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
// A GVariant reference; `adopt_variant` takes a returned one (and sinks a floating one).
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
inline VariantPtr adopt_variant(GVariant* v) {
  return VariantPtr(v ? g_variant_take_ref(v) : nullptr);
}

struct MainContextUnref {
  void operator()(GMainContext* c) const { g_main_context_unref(c); }
};
using MainContextPtr = std::unique_ptr<GMainContext, MainContextUnref>;

struct KeyFileFree {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

// A GList of GObject references, freed with its elements.
struct ObjectListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using ObjectListPtr = std::unique_ptr<GList, ObjectListFree>;

// A GList whose elements are borrowed, freed without them.
struct ListFree {
  void operator()(GList* l) const { g_list_free(l); }
};
using ListPtr = std::unique_ptr<GList, ListFree>;

// A returned gchar* as a string (empty for null), freed.
inline std::string take_string(gchar* s) {
  StrPtr owned(s);
  return s ? std::string(s) : std::string();
}

// A signal connection that is disconnected when the owner goes, unless the instance went first
// (then the weak pointer has been cleared and there is nothing to disconnect).
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {
    if (instance_) g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  SignalConnection(SignalConnection&& o) noexcept { *this = std::move(o); }
  SignalConnection& operator=(SignalConnection&& o) noexcept {
    if (this != &o) {
      reset();
      instance_ = o.instance_;
      id_ = o.id_;
      if (instance_) {
        g_object_remove_weak_pointer(G_OBJECT(instance_), &o.instance_);
        g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
      }
      o.instance_ = nullptr;
      o.id_ = 0;
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { reset(); }
  void reset() {
    if (instance_) {
      if (id_) g_signal_handler_disconnect(instance_, id_);
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
    }
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

}  // namespace glib
