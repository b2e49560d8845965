/*
 * Checks the text that is run as script in a page. One function turns a string into a
 * double-quoted JavaScript literal, and a table compares its exact output for each kind of input.
 * The other wraps an event's JSON in such a literal, so that the page reads it back with
 * JSON.parse and it is not run as code.
 */
#include "js_escape.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

struct Case {
  const char* name;
  // Inputs with a zero byte are built with an explicit length: without the 3, "a\0b" would end at
  // the zero byte and only "a" would be tested.
  std::string input;
  std::string literal;
};

TEST(JsStringLiteral, EscapesEverythingThatCouldEndOrBendTheLiteral) {
  const Case cases[] = {
      {"plain", "hello", R"("hello")"},
      {"empty", "", R"("")"},
      {"quotes and backslash", "a\"b\\c'd", R"("a\"b\\c'd")"},
      {"line breaks and tab", "a\nb\rc\td", R"("a\nb\rc\td")"},
      {"other controls", std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {"nul", std::string("a\0b", 3), R"("a\u0000b")"},
      {"script close", "</script><script>alert(1)</script>",
       R"("\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e")"},
      {"ampersand", "a&b", R"("a\u0026b")"},
      {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"non-ascii kept", "héllo 日本 😀", "\"héllo 日本 😀\""},
      {"invalid utf-8 replaced", std::string("a\xff\xc3", 3), "\"a\uFFFD\uFFFD\""},
      {"overlong encoding replaced", std::string("\xc0\xaf", 2), "\"\uFFFD\uFFFD\""},
      {"surrogate encoding replaced", std::string("\xed\xa0\x80", 3), "\"\uFFFD\uFFFD\uFFFD\""},
      {"injection attempt", "\"); fetch('//evil'); (\"", R"("\"); fetch('//evil'); (\"")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(js_string_literal(c.input), c.literal) << c.name;
  }
}

TEST(EventDispatchScript, PassesTheEventAsTextThatThePageParses) {
  // The payload's quote is escaped once as JSON and again for the literal, so \" becomes \\\" in
  // the script. With one layer missing, the text after it would leave the string.
  const std::string script = event_dispatch_script(R"({"event":"x","payload":"\"]);alert(1);//"})");
  EXPECT_EQ(script,
            "(function(){var d=window.__ULMIO_SHELL_EVENTS__;if(d)d.dispatch(JSON.parse("
            R"x("{\"event\":\"x\",\"payload\":\"\\\"]);alert(1);//\"}"));})())x")
      << script;
}

}  // namespace
}  // namespace shell
