// The auth-state event's JSON form and the masking of tokens in log lines.
#include "signin/auth_event.h"

#include <gtest/gtest.h>

namespace {

using shell::Json;
using ulmio::signin::ClerkAuthEvent;
using ulmio::signin::ClerkAuthEventPayload;
using ulmio::signin::parse_auth_event;

const Json kClient = {{"object", "client"}, {"id", "client_1"}, {"sessions", Json::array()}};

TEST(AuthEvent, WritingPutsOutAllFourPayloadKeys) {
  const ClerkAuthEvent event{"native",
                             {kClient, std::nullopt, Json{{"id", "user_1"}}, std::nullopt}};
  EXPECT_EQ(to_json(event), (Json{{"source", "native"},
                                  {"payload",
                                   {{"client", kClient},
                                    {"session", nullptr},
                                    {"user", {{"id", "user_1"}}},
                                    {"organization", nullptr}}}}));
  // What is written reads back the same.
  EXPECT_EQ(parse_auth_event(to_json(event)).value(), event);
}

TEST(AuthEvent, ReadingTable) {
  const Json session = {{"object", "session"}, {"id", "sess_1"}};
  struct Case {
    const char* what;
    Json value;
    bool parses;
  };
  const Case cases[] = {
      {"all four",
       {{"source", "main"},
        {"payload",
         {{"client", kClient},
          {"session", session},
          {"user", nullptr},
          {"organization", nullptr}}}},
       true},
      {"only the client", {{"source", "main"}, {"payload", {{"client", kClient}}}}, true},
      {"as JSON text", Json(Json{{"source", "main"}, {"payload", {{"client", kClient}}}}.dump()),
       true},
      {"no client", {{"source", "main"}, {"payload", {{"session", session}}}}, false},
      {"null client", {{"source", "main"}, {"payload", {{"client", nullptr}}}}, false},
      {"no source", {{"payload", {{"client", kClient}}}}, false},
      {"source not text", {{"source", 1}, {"payload", {{"client", kClient}}}}, false},
      {"no payload", {{"source", "main"}, {"client", kClient}}, false},
      {"payload a list", {{"source", "main"}, {"payload", Json::array()}}, false},
      {"not an object", Json::array({1, 2}), false},
      {"text that is not JSON", Json("{\"source\":"), false},
      {"null", Json(), false},
  };
  for (const auto& c : cases) {
    auto parsed = parse_auth_event(c.value);
    EXPECT_EQ(parsed.has_value(), c.parses) << c.what;
  }
  auto full = parse_auth_event(cases[0].value).value();
  EXPECT_EQ(full.source, "main");
  EXPECT_EQ(full.payload.session, session);
  EXPECT_FALSE(full.payload.user);  // null reads as absent
  EXPECT_FALSE(full.payload.organization);
}

TEST(AuthEvent, DebugFormMasksEveryToken) {
  const std::string jwt =
      "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ1c2VyXzEiLCJleHAiOjE3MDAwMDAwMDB9.c2lnbmF0dXJl";
  Json client = kClient;
  client["sessions"] =
      Json::array({{{"object", "session"},
                    {"id", "sess_1"},
                    {"last_active_token", {{"object", "token"}, {"id", "tok_1"}, {"jwt", jwt}}},
                    {"note", "Bearer " + jwt}}});
  const ClerkAuthEvent event{"main", {client, client["sessions"][0], std::nullopt, std::nullopt}};
  const auto text = debug_form(event);
  EXPECT_EQ(text.find(jwt), std::string::npos) << text;
  EXPECT_NE(text.find("\"jwt\":\"***\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"tok_1\""), std::string::npos) << "ids are not tokens: " << text;
  EXPECT_NE(text.find("\"sess_1\""), std::string::npos) << text;

  EXPECT_EQ(ulmio::signin::mask_tokens(Json{{"Authorization", "Bearer abc"}, {"token", ""}}),
            (Json{{"Authorization", "***"}, {"token", ""}}));
  EXPECT_EQ(ulmio::signin::mask_header(std::string("Bearer abc")), "***");
  EXPECT_EQ(ulmio::signin::mask_header(std::nullopt), "null");
  // Texts that only resemble a token stay.
  EXPECT_EQ(ulmio::signin::mask_tokens(Json("eyJ.only.")), Json("eyJ.only."));
  EXPECT_EQ(ulmio::signin::mask_tokens(Json("a.b.c")), Json("a.b.c"));
}

TEST(AuthEvent, MasksTokensWhereverTheyStand) {
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1In0.c2ln";
  struct Case {
    Json value;
    Json masked;
  };
  const Case cases[] = {
      // Under a token key, in a list or deeper.
      {Json{{"jwt", {jwt, "opaque"}}}, Json{{"jwt", {"***", "***"}}}},
      {Json{{"Token", {{"value", "opaque"}, {"n", 3}}}},
       Json{{"Token", {{"value", "***"}, {"n", 3}}}}},
      // Inside text: a cookie, a header in any case, a sentence.
      {Json("__session=" + jwt + "; __client_uat=17"), Json("__session=***; __client_uat=17")},
      {Json("authorization: bearer " + jwt), Json("authorization: bearer ***")},
      {Json("BEARER opaque-credential, next"), Json("BEARER ***, next")},
      {Json("sent " + jwt + "."), Json("sent ***.")},
      {Json::array({Json("x " + jwt)}), Json::array({"x ***"})},
      // What only resembles one stays.
      {Json("bearers of news"), Json("bearers of news")},
      {Json("unbearer x"), Json("unbearer x")},
      {Json("eyJ.a"), Json("eyJ.a")},
      {Json("xeyJa.b.c"), Json("xeyJa.b.c")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ulmio::signin::mask_tokens(c.value), c.masked) << c.value.dump();
}

}  // namespace
