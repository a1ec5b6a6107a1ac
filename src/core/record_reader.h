// The one record reader of the host: turns a JSON value into a C++ record,
// from an object (read by key) or an array (read by position), and fails with
// the same texts everywhere: "missing field `token`", "invalid type: integer
// `5`, expected a string", "invalid value: integer `-1`, expected u32",
// "invalid length 1, expected struct X with 2 elements", "duplicate field `seq`".
//
// A record is a declaration, not code:
//
//   struct Inner { std::string id; };
//   inline const pm::record::Record<Inner> INNER{"Inner", {
//       pm::record::field("id", &Inner::id),
//   }};
//
//   struct Example {
//     std::string name;                             // required text
//     std::uint32_t count = 0;                      // required u32 (also u64, i32, i64)
//     bool enabled = false;                         // required boolean
//     std::vector<std::string> tags;                // required array of texts
//     nlohmann::ordered_json payload;               // required, any JSON value, null included
//     std::optional<std::string> note;              // optional text: null or absent is none
//     std::optional<nlohmann::ordered_json> extra;  // optional value: null or absent is none
//     Inner inner;                                  // nested record, required
//     std::optional<Inner> maybe;                   // nested record: null or absent is none
//     nlohmann::ordered_json tail;                  // may be left out, also from an array's end
//   };
//   inline const pm::record::Record<Example> EXAMPLE{"Example", {
//       pm::record::field("name", &Example::name),
//       pm::record::field("count", &Example::count),
//       pm::record::field("enabled", &Example::enabled),
//       pm::record::field("tags", &Example::tags),
//       pm::record::field("payload", &Example::payload),
//       pm::record::field("note", &Example::note),
//       pm::record::field("extra", &Example::extra),
//       pm::record::field("inner", &Example::inner, INNER),
//       pm::record::field("maybe", &Example::maybe, INNER),
//       pm::record::field("tail", &Example::tail).defaulted(),
//   }};
//
//   pm::Result<Example> a = EXAMPLE.read(value);                       // command arguments
//   pm::Result<Example> b = EXAMPLE.read(value, MemberOrder::Text);    // a parsed file
//
// A file's text is parsed with pm::record::parse_text (core/record_text.h),
// which keeps a key named twice so that the reader can refuse it.
//
// Rules, in the order they are checked:
// - An object: its members are walked (in byte order of their keys, or with
//   MemberOrder::Text in the order they stand); a member with a known key is
//   converted and the first failure is the message; a known key seen twice is
//   "duplicate field `k`"; unknown keys are skipped unseen. Then the first
//   declared field that was absent, unless optional or defaulted, gives
//   "missing field `k`".
// - An array: field i takes element i; no element i gives "invalid length i,
//   expected struct X with N elements" unless the field is defaulted; extra
//   elements give "invalid length L, expected fewer elements in array".
// - Anything else: "invalid type: <description>, expected struct X".
// Optional members still need their element in an array (null is allowed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace pm::record {

using Json = nlohmann::ordered_json;

// The order in which an object's members are walked: Bytes for values that
// reached the host already parsed (command arguments), Text for values parsed
// from a file, where an earlier member's fault is found first.
enum class MemberOrder { Bytes, Text };

// How a value is named in a type message: "null", "boolean `true`",
// "integer `5`", "floating point `30.0`", "string \"x\"", "sequence", "map".
std::string describe(const Json& value);

Error invalid_type(const Json& value, std::string_view expected);
Error invalid_value(const Json& value, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);

// Conversion of one value to a member type; the expected texts are "a
// string", "a boolean", "u32", "u64", "i32", "i64" and "a sequence".
template <class M>
struct Convert;

template <>
struct Convert<std::string> {
  static Result<std::string> read(const Json& v);
};
template <>
struct Convert<bool> {
  static Result<bool> read(const Json& v);
};
template <>
struct Convert<std::vector<std::string>> {
  static Result<std::vector<std::string>> read(const Json& v);
};
template <>
struct Convert<Json> {
  static Result<Json> read(const Json& v) { return v; }
};

Result<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max, std::string_view expected);
Result<std::int64_t> read_signed(const Json& v, std::int64_t min, std::int64_t max,
                                 std::string_view expected);

template <class I>
  requires std::is_integral_v<I> && (!std::is_same_v<I, bool>)
struct Convert<I> {
  static constexpr std::string_view expected() {
    if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
    else if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
    else static_assert(sizeof(I) == 0, "declare u32, u64, i32 or i64 members");
  }
  static Result<I> read(const Json& v) {
    if constexpr (std::is_unsigned_v<I>) {
      auto r = read_unsigned(v, std::numeric_limits<I>::max(), expected());
      if (!r) return std::unexpected(std::move(r.error()));
      return static_cast<I>(*r);
    } else {
      auto r = read_signed(v, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(),
                           expected());
      if (!r) return std::unexpected(std::move(r.error()));
      return static_cast<I>(*r);
    }
  }
};

template <class M>
struct Convert<std::optional<M>> {
  static Result<std::optional<M>> read(const Json& v) {
    if (v.is_null()) return std::optional<M>();
    auto r = Convert<M>::read(v);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<M>(std::move(*r));
  }
};

// Reads a plain value (the dispatcher's plain arguments use this too).
template <class M>
Result<M> convert(const Json& v) {
  return Convert<M>::read(v);
}

template <class T>
struct Field {
  std::string key;
  bool may_be_absent = false;  // the key may be missing from an object
  bool may_end_array = false;  // the element may be missing from an array's end
  std::function<Result<void>(const Json&, MemberOrder, T&)> read;

  // The member keeps its default value when the key or the trailing array
  // element is missing.
  Field defaulted() && {
    may_be_absent = true;
    may_end_array = true;
    return std::move(*this);
  }
};

namespace detail {
template <class M>
inline constexpr bool is_optional = false;
template <class M>
inline constexpr bool is_optional<std::optional<M>> = true;

struct FieldInfo {
  std::string_view key;
  bool may_be_absent;
  bool may_end_array;
};
using ReadOne = std::function<Result<void>(std::size_t index, const Json& value)>;

Result<void> read_fields(const Json& value, std::string_view name_text,
                         std::string_view length_text, const std::vector<FieldInfo>& fields,
                         MemberOrder order, const ReadOne& read_one);
}  // namespace detail

template <class T>
class Record {
 public:
  Record(std::string name, std::vector<Field<T>> fields)
      : name_text_("struct " + name),
        length_text_(fmt::format("struct {} with {} element{}", name, fields.size(),
                                 fields.size() == 1 ? "" : "s")),
        fields_(std::move(fields)) {
    for (const auto& f : fields_) infos_.push_back({f.key, f.may_be_absent, f.may_end_array});
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  [[nodiscard]] Result<T> read(const Json& value, MemberOrder order = MemberOrder::Bytes) const {
    T out{};
    auto r = detail::read_fields(value, name_text_, length_text_, infos_, order,
                                 [&](std::size_t i, const Json& v) { return fields_[i].read(v, order, out); });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
  }

  // "struct X" and "struct X with N elements".
  [[nodiscard]] const std::string& name_text() const { return name_text_; }
  [[nodiscard]] const std::string& length_text() const { return length_text_; }

 private:
  std::string name_text_;
  std::string length_text_;
  std::vector<Field<T>> fields_;
  std::vector<detail::FieldInfo> infos_;
};

// A member read by its type's conversion.
template <class T, class M>
Field<T> field(std::string key, M T::*member) {
  Field<T> f;
  f.key = std::move(key);
  f.may_be_absent = detail::is_optional<M>;
  f.read = [member](const Json& v, MemberOrder, T& out) -> Result<void> {
    auto r = Convert<M>::read(v);
    if (!r) return std::unexpected(std::move(r.error()));
    out.*member = std::move(*r);
    return {};
  };
  return f;
}

// A member that is itself a record.
template <class T, class M>
Field<T> field(std::string key, M T::*member, const Record<M>& nested) {
  Field<T> f;
  f.key = std::move(key);
  f.read = [member, &nested](const Json& v, MemberOrder order, T& out) -> Result<void> {
    auto r = nested.read(v, order);
    if (!r) return std::unexpected(std::move(r.error()));
    out.*member = std::move(*r);
    return {};
  };
  return f;
}

// An optional member that is a record: null or absent is none.
template <class T, class M>
Field<T> field(std::string key, std::optional<M> T::*member, const Record<M>& nested) {
  Field<T> f;
  f.key = std::move(key);
  f.may_be_absent = true;
  f.read = [member, &nested](const Json& v, MemberOrder order, T& out) -> Result<void> {
    if (v.is_null()) {
      (out.*member).reset();
      return {};
    }
    auto r = nested.read(v, order);
    if (!r) return std::unexpected(std::move(r.error()));
    out.*member = std::move(*r);
    return {};
  };
  return f;
}

}  // namespace pm::record
