/*
 * Pins the exact JSON bytes of the records the helper prints. Most checks call encode on a record
 * and compare the whole string, so key order and escaping count as part of the format. The emit
 * checks go through an in-memory output, which also shows the closing newline and the number of
 * writes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "records.h"

using namespace ulmio::vantor;

namespace {
// Collects the bytes in memory and counts the calls, so a test can tell one write of a full line
// from several partial ones.
struct StringOutput : Output {
  std::string bytes;
  int writes = 0;
  void write(std::string_view b) override {
    bytes.append(b);
    ++writes;
  }
};
}  // namespace

TEST(Records, EachRecordHasItsExactBytes) {
  // The slash in the name comes out as \/ in the JSON.
  EXPECT_EQ(encode(OpenOut{42, "Text/Edit", 2}),
            R"({"success":true,"pid":42,"appName":"Text\/Edit","windows":2})");

  TraverseOut t{"App", 2, true, {}};
  t.elements.push_back({"AXButton (push button)", "OK", 10, 20.5, 80, 30});
  // Absent text and width must drop their keys altogether instead of appearing as null.
  t.elements.push_back({"AXCheckBox", std::nullopt, 1, 2, std::nullopt, 4});
  EXPECT_EQ(
      encode(t),
      R"({"success":true,"appName":"App","count":2,"truncated":true,"elements":[)"
      R"j({"role":"AXButton (push button)","text":"OK","x":10,"y":20.5,"width":80,"height":30},)j"
      R"({"role":"AXCheckBox","x":1,"y":2,"height":4}]})");

  EXPECT_EQ(encode(ActionOut{}), R"({"success":true})");
  // A focused element without role or value still gives an empty object, whereas an absent one
  // drops the key, as the line above shows.
  EXPECT_EQ(encode(ActionOut{FocusedInfo{}, std::nullopt}), R"({"success":true,"focused":{}})");
  // An empty string is a value, so the key stays with "" instead of being left out.
  EXPECT_EQ(encode(ActionOut{FocusedInfo{"AXTextField", ""}, "w"}),
            R"({"success":true,"focused":{"role":"AXTextField","value":""},"warning":"w"})");
  EXPECT_EQ(encode(ErrorOut{"unknown verb: Open"}),
            R"({"success":false,"error":"unknown verb: Open"})");
}

TEST(Records, StringsEscapeAsTheReaderExpects) {
  EXPECT_EQ(
      encode(ErrorOut{"a\"b\\c/d\n\t\x01 \u2014 \xF0\x9F\x98\x80"}),
      "{\"success\":false,\"error\":\"a\\\"b\\\\c\\/d\\n\\t\\u0001 \u2014 \xF0\x9F\x98\x80\"}");
  // Invalid UTF-8 from the command line is repaired, never copied into the JSON text.
  EXPECT_EQ(encode(ErrorOut{"invalid pid: \xff"}),
            "{\"success\":false,\"error\":\"invalid pid: \xEF\xBF\xBD\"}");
}

TEST(Records, EmitWritesOneLineOrTheFailureLiteral) {
  StringOutput out;
  emit(out, ErrorOut{"x"});
  EXPECT_EQ(out.bytes, "{\"success\":false,\"error\":\"x\"}\n");
  // Record and newline must go out in a single write call.
  EXPECT_EQ(out.writes, 1);

  EXPECT_EQ(encode_failure_literal.size(), 42u);
}

// A coordinate that is not finite is left out of its element; the rest of the listing stays.
TEST(Records, NonFiniteCoordinatesAreDroppedNotTheListing) {
  // The count of 2 is given by the caller and must stay, since the first element loses only its
  // bad numbers and keeps y.
  TraverseOut t{"App", 2, false, {}};
  t.elements.push_back({"AXButton", std::nullopt, NAN, 1, INFINITY, -INFINITY});
  t.elements.push_back({"AXCheckBox", "ok", 3, 4, 5, 6});
  StringOutput out;
  EXPECT_TRUE(emit(out, t));
  EXPECT_EQ(
      out.bytes,
      R"({"success":true,"appName":"App","count":2,"truncated":false,"elements":[)"
      R"({"role":"AXButton","y":1},{"role":"AXCheckBox","text":"ok","x":3,"y":4,"width":5,"height":6}]})"
      "\n");
}
