#pragma once
// A compact JSON writer with the helper's byte form: keys in the order written, "/" escaped as
// "\/", other non-ASCII text as UTF-8, and a failure on numbers that are not finite.
#include <cstdint>
#include <string>
#include <string_view>

namespace ulmio::vantor {

class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view k);
  JsonWriter& string(std::string_view s);
  JsonWriter& integer(std::int64_t v);
  JsonWriter& number(double v);
  JsonWriter& boolean(bool v);

  bool failed() const { return failed_; }
  const std::string& text() const { return out_; }

 private:
  void separate();
  std::string out_;
  bool need_comma_ = false;
  bool failed_ = false;
};

}  // namespace ulmio::vantor
