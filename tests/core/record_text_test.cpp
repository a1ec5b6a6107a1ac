#include <gtest/gtest.h>

#include <string>

#include "core/record_reader.h"
#include "core/record_text.h"

namespace pm {
namespace {

using record::Json;
using record::MemberOrder;

struct Sidecar {
  std::int32_t seq = 0;
  std::string sha256;
  Json meta;
};
const record::Record<Sidecar> SIDECAR{"Sidecar",
                                      {
                                          record::field("seq", &Sidecar::seq),
                                          record::field("sha256", &Sidecar::sha256),
                                          record::field("meta", &Sidecar::meta),
                                      }};

std::string read_text(const std::string& text) {
  auto value = record::parse_text(text);
  if (!value) return "parse: " + value.error().display();
  auto r = SIDECAR.read(*value, MemberOrder::Text);
  return r ? "ok" : r.error().display();
}

TEST(RecordText, FileTextIsReadInTheOrderItStands) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"meta":null,"sha256":"h","seq":-1,"x":1})", "ok"},
      {R"(  [1,"h",{"a":[1,2]}])", "ok"},
      {R"({"seq":1,"seq":2,"sha256":"h","meta":1})", "duplicate field `seq`"},
      {R"({"x":1,"x":2,"seq":1,"sha256":"h","meta":1})", "ok"},
      // An earlier fault wins over a later repeat, a repeat over a later fault.
      {R"({"sha256":5,"seq":1,"seq":2})", "invalid type: integer `5`, expected a string"},
      {R"({"seq":1,"seq":"x","sha256":5})", "duplicate field `seq`"},
      {R"({"seq":1,"sha256":"h"})", "missing field `meta`"},
      {R"({"seq":2147483648,"sha256":"h","meta":1})", "invalid value: integer `2147483648`, expected i32"},
      {R"([1,"h"])", "invalid length 2, expected struct Sidecar with 3 elements"},
      {R"([1,"h",null,4])", "invalid length 4, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct Sidecar"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.text), c.message) << c.text;
}

TEST(RecordText, KeepsRepeatedKeysAndNestedValues) {
  auto value = record::parse_text(R"({"a":{"k":1,"k":[true,{"z":null}]},"b":"t"})");
  ASSERT_TRUE(value) << value.error().display();
  const auto& inner = (*value)["a"];
  ASSERT_EQ(inner.size(), 2u);
  auto member = inner.begin();
  EXPECT_EQ(member.key(), "k");
  EXPECT_EQ(member.value(), 1);
  ++member;
  EXPECT_EQ(member.key(), "k");
  EXPECT_EQ(member.value(), Json::parse(R"([true,{"z":null}])"));
  EXPECT_EQ((*value)["b"], "t");
}

TEST(RecordText, BadTextIsRefusedWithAMessage) {
  const char* bad[] = {"", "   ", "{", R"({"a":1,})", "[1,]", "[1] x", "\"\xff\""};
  for (const char* text : bad) {
    auto value = record::parse_text(text);
    ASSERT_FALSE(value) << text;
    EXPECT_FALSE(value.error().display().empty());
  }
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  auto value = record::parse_text(deep);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().display(), "nested deeper than 128 levels");
  const std::string ok_depth = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(record::parse_text(ok_depth));
}

}  // namespace
}  // namespace pm
