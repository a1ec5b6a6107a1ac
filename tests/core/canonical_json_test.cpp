#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/canonical_json.h"

namespace pm {
namespace {

using Json = nlohmann::ordered_json;

TEST(CanonicalJson, TextsOfParsedValues) {
  struct Case {
    const char* input;
    const char* canonical;
  };
  const Case cases[] = {
      {R"({"b": 1, "a": [true, null, "x"], "B": 2.50})", R"({"B":2.5,"a":[true,null,"x"],"b":1})"},
      {R"({"z":{"y":[{"b":1,"a":2}]}})", R"({"z":{"y":[{"a":2,"b":1}]}})"},
      {R"({"a":1,"_":2,"B":3})", R"({"B":3,"_":2,"a":1})"},
      {R"({"ab":1,"a":2})", R"({"a":2,"ab":1})"},
      {R"({"é":1,"z":2})", R"({"z":2,"é":1})"},
      {"{}", "{}"},
      {"[]", "[]"},
      {R"("")", R"("")"},
      {"1", "1"},
      {"1.0", "1.0"},
      {"30", "30"},
      {"-5", "-5"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"1e15", "1000000000000000.0"},
      {"1e16", "1e+16"},
      {"0.00001", "0.00001"},
      {"0.000001", "1e-6"},
      {"-0.0", "-0.0"},
      {"1.5e-7", "1.5e-7"},
      {"2.5e300", "2.5e+300"},
      {"5e-324", "5e-324"},
      {"1E2", "100.0"},
      {R"("a\"b\\c/d")", R"("a\"b\\c/d")"},
      {R"("\u0001\u001f\u007f\u00e9")", "\"\\u0001\\u001f\x7f\xc3\xa9\""},
      {R"("\b\t\n\f\r\u0000")", R"("\b\t\n\f\r\u0000")"},
      {R"("😀 \ud83d\ude00")", "\"\xf0\x9f\x98\x80 \xf0\x9f\x98\x80\""},
      {" [ 1 , { \"k\" : [ ] } ] ", R"([1,{"k":[]}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_json(Json::parse(c.input)), c.canonical) << c.input;
}

TEST(CanonicalJson, GenericMapsAndBuiltValuesGiveTheSameText) {
  const nlohmann::json map = {{"ts", 1700000000000ULL}, {"focus", true}, {"procs", {"a", "b"}}};
  EXPECT_EQ(canonical_json(map), R"({"focus":true,"procs":["a","b"],"ts":1700000000000})");
  const Json ordered = {{"ts", 1700000000000ULL}, {"focus", true}, {"procs", {"a", "b"}}};
  EXPECT_EQ(canonical_json(ordered), canonical_json(map));
  EXPECT_EQ(canonical_json(Json(std::numeric_limits<double>::quiet_NaN())), "null");
  EXPECT_EQ(canonical_json(Json(-std::numeric_limits<double>::infinity())), "null");
}

TEST(CanonicalJson, DeepValuesAreWrittenWhole) {
  // The bridge admits 128 levels; the writer has no limit of its own.
  std::string text;
  for (int i = 0; i < 120; ++i) text += R"({"k":[)";
  text += "0";
  for (int i = 0; i < 120; ++i) text += "]}";
  EXPECT_EQ(canonical_json(Json::parse(text)), text);
}

}  // namespace
}  // namespace pm
