#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record_reader.h"

namespace pm {
namespace {

using record::Json;
using record::MemberOrder;

// A record with every kind of member the reader knows.
struct Inner {
  std::string id;
};
const record::Record<Inner> INNER{"Inner", {record::field("id", &Inner::id)}};

struct Sample {
  std::string name;
  std::int32_t seq = 0;
  std::optional<std::string> note;
  std::optional<Json> extra;
  std::optional<Inner> inner;
  Json tail;
};
const record::Record<Sample> SAMPLE{"Sample",
                                    {
                                        record::field("name", &Sample::name),
                                        record::field("seq", &Sample::seq),
                                        record::field("note", &Sample::note),
                                        record::field("extra", &Sample::extra),
                                        record::field("inner", &Sample::inner, INNER),
                                        record::field("tail", &Sample::tail).defaulted(),
                                    }};

struct Outer {
  Inner inner;
  std::int64_t n = 0;
};
const record::Record<Outer> OUTER{"Outer",
                                  {
                                      record::field("inner", &Outer::inner, INNER),
                                      record::field("n", &Outer::n),
                                  }};

std::string message_of(const Result<Sample>& r) { return r ? "ok" : r.error().display(); }

TEST(RecordReader, MessagesForEveryRuleFromObjectsAndArrays) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {R"({"name":"a","seq":1})", "ok"},
      {R"(["a",1,null,null,null])", "ok"},
      {R"(["a",1,null,null,null,5])", "ok"},
      {R"({"seq":1})", "missing field `name`"},
      {R"({"name":"a"})", "missing field `seq`"},
      {R"({"name":5,"seq":"x"})", "invalid type: integer `5`, expected a string"},
      {R"({"seq":"x","name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"name":"a","seq":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"name":"a","seq":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"name":"a","seq":1.0})", "invalid type: floating point `1.0`, expected i32"},
      {R"({"name":"a","seq":1,"note":7})", "invalid type: integer `7`, expected a string"},
      {R"({"name":"a","seq":1,"inner":{}})", "missing field `id`"},
      {R"({"name":"a","seq":1,"inner":[]})",
       "invalid length 0, expected struct Inner with 1 element"},
      {R"({"name":"a","seq":1,"inner":"x"})", "invalid type: string \"x\", expected struct Inner"},
      {R"({"Name":"a","seq":1})", "missing field `name`"},
      {R"(["a"])", "invalid length 1, expected struct Sample with 6 elements"},
      {R"(["a",1,null,null])", "invalid length 4, expected struct Sample with 6 elements"},
      {R"(["a",1,null,null,null,null,0])", "invalid length 7, expected fewer elements in array"},
      {R"([5,1,null,null,null,null,0])", "invalid type: integer `5`, expected a string"},
      {R"([])", "invalid length 0, expected struct Sample with 6 elements"},
      {"null", "invalid type: null, expected struct Sample"},
      {"true", "invalid type: boolean `true`, expected struct Sample"},
      {"-3", "invalid type: integer `-3`, expected struct Sample"},
      {"1e16", "invalid type: floating point `1e+16`, expected struct Sample"},
      {"0.000001", "invalid type: floating point `1e-6`, expected struct Sample"},
      {R"("q\"\n")", "invalid type: string \"q\\\"\\n\", expected struct Sample"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_of(SAMPLE.read(Json::parse(c.input))), c.message) << c.input;
  }
}

TEST(RecordReader, OptionalAndDefaultedMembers) {
  auto absent = SAMPLE.read(Json::parse(R"({"name":"a","seq":-4})"));
  ASSERT_TRUE(absent) << absent.error().display();
  EXPECT_EQ(absent->seq, -4);
  EXPECT_FALSE(absent->note);
  EXPECT_FALSE(absent->extra);
  EXPECT_FALSE(absent->inner);
  EXPECT_TRUE(absent->tail.is_null());

  auto given = SAMPLE.read(
      Json::parse(R"({"tail":[1],"name":"a","seq":1,"note":"n","extra":{"k":false},"inner":["i"]})"));
  ASSERT_TRUE(given) << given.error().display();
  EXPECT_EQ(given->note, "n");
  EXPECT_EQ(*given->extra, Json::parse(R"({"k":false})"));
  ASSERT_TRUE(given->inner);
  EXPECT_EQ(given->inner->id, "i");
  EXPECT_EQ(given->tail, Json::parse("[1]"));

  auto nulls = SAMPLE.read(Json::parse(R"({"name":"a","seq":1,"note":null,"extra":null,"inner":null})"));
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->note);
  EXPECT_FALSE(nulls->extra);
  EXPECT_FALSE(nulls->inner);
}

TEST(RecordReader, NestedFailureIsTheMessageAndOrderFollowsTheWalk) {
  // "inner" sorts before "n", so its fault is found first.
  auto r = OUTER.read(Json::parse(R"({"n":"x","inner":{"id":3}})"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "invalid type: integer `3`, expected a string");
  // In text order the member that stands first is read first.
  auto text = OUTER.read(Json::parse(R"({"n":"x","inner":{"id":3}})"), MemberOrder::Text);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().display(), "invalid type: string \"x\", expected i64");
}

TEST(RecordReader, KnownKeyTwiceIsADuplicateUnknownKeyTwiceIsSkipped) {
  // Parsed values never hold a key twice; build one as a file parser would.
  Json object = Json::object();
  auto& members = object.get_ref<Json::object_t&>();
  members.emplace_back("seq", 1);
  members.emplace_back("other", 1);
  members.emplace_back("other", "x");
  members.emplace_back("name", "a");
  auto ok = SAMPLE.read(object, MemberOrder::Text);
  EXPECT_TRUE(ok) << ok.error().display();
  members.emplace_back("seq", "late");
  auto dup = SAMPLE.read(object, MemberOrder::Text);
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().display(), "duplicate field `seq`");
}

TEST(RecordReader, PlainConversions) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case u32_cases[] = {
      {"4294967295", "ok"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"30.0", "invalid type: floating point `30.0`, expected u32"},
      {"\"30\"", "invalid type: string \"30\", expected u32"},
      {"18446744073709551616", "invalid type: floating point `1.8446744073709552e+19`, expected u32"},
      {"[]", "invalid type: sequence, expected u32"},
      {"{}", "invalid type: map, expected u32"},
  };
  for (const auto& c : u32_cases) {
    auto r = record::convert<std::uint32_t>(Json::parse(c.input));
    EXPECT_EQ(r ? "ok" : r.error().display(), c.message) << c.input;
  }
  const Case list_cases[] = {
      {"[]", "ok"},
      {R"(["a","b"])", "ok"},
      {"null", "invalid type: null, expected a sequence"},
      {R"(["a",false])", "invalid type: boolean `false`, expected a string"},
  };
  for (const auto& c : list_cases) {
    auto r = record::convert<std::vector<std::string>>(Json::parse(c.input));
    EXPECT_EQ(r ? "ok" : r.error().display(), c.message) << c.input;
  }
  EXPECT_EQ(*record::convert<std::uint64_t>(Json::parse("18446744073709551615")),
            UINT64_MAX);
  EXPECT_EQ(record::convert<std::uint64_t>(Json::parse("-5")).error().display(),
            "invalid value: integer `-5`, expected u64");
  EXPECT_EQ(record::convert<bool>(Json::parse("1")).error().display(),
            "invalid type: integer `1`, expected a boolean");
}

}  // namespace
}  // namespace pm
