#include "core/record_reader.h"

#include <algorithm>

#include <fmt/core.h>

#include "core/debug_quote.h"
#include "core/float_text.h"

namespace pm::record {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case Json::value_t::string:
      return "string " + debug_quote(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::null:
    case Json::value_t::discarded:
      break;
  }
  return "null";
}

Error invalid_type(const Json& value, std::string_view expected) {
  return Error(fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

Error invalid_value(const Json& value, std::string_view expected) {
  return Error(fmt::format("invalid value: {}, expected {}", describe(value), expected));
}

Error invalid_length(std::size_t length, std::string_view expected) {
  return Error(fmt::format("invalid length {}, expected {}", length, expected));
}

Error missing_field(std::string_view key) { return Error(fmt::format("missing field `{}`", key)); }

Error duplicate_field(std::string_view key) {
  return Error(fmt::format("duplicate field `{}`", key));
}

Result<std::string> Convert<std::string>::read(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Result<bool> Convert<bool>::read(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Result<std::vector<std::string>> Convert<std::vector<std::string>>::read(const Json& v) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& element : v) {
    if (!element.is_string()) return std::unexpected(invalid_type(element, "a string"));
    out.push_back(element.get<std::string>());
  }
  return out;
}

Result<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max, std::string_view expected) {
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > max) return std::unexpected(invalid_value(v, expected));
    return n;
  }
  if (v.is_number_integer()) return std::unexpected(invalid_value(v, expected));  // negative
  return std::unexpected(invalid_type(v, expected));
}

Result<std::int64_t> read_signed(const Json& v, std::int64_t min, std::int64_t max,
                                 std::string_view expected) {
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(max)) return std::unexpected(invalid_value(v, expected));
    return static_cast<std::int64_t>(n);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n < min || n > max) return std::unexpected(invalid_value(v, expected));
    return n;
  }
  return std::unexpected(invalid_type(v, expected));
}

namespace detail {
namespace {

Result<void> read_object(const Json& object, const std::vector<FieldInfo>& fields,
                         MemberOrder order, const ReadOne& read_one) {
  std::vector<const Json::object_t::value_type*> members;
  members.reserve(object.size());
  for (const auto& member : object.get_ref<const Json::object_t&>()) members.push_back(&member);
  if (order == MemberOrder::Bytes) {
    std::stable_sort(members.begin(), members.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
  }
  std::vector<bool> seen(fields.size(), false);
  for (const auto* member : members) {
    const auto known = std::find_if(fields.begin(), fields.end(),
                                    [&](const FieldInfo& f) { return f.key == member->first; });
    if (known == fields.end()) continue;
    const auto index = static_cast<std::size_t>(known - fields.begin());
    if (seen[index]) return std::unexpected(duplicate_field(known->key));
    seen[index] = true;
    if (auto r = read_one(index, member->second); !r) return r;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && !fields[i].may_be_absent) return std::unexpected(missing_field(fields[i].key));
  }
  return {};
}

Result<void> read_array(const Json& array, std::string_view length_text,
                        const std::vector<FieldInfo>& fields, const ReadOne& read_one) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i >= array.size()) {
      if (fields[i].may_end_array) continue;
      return std::unexpected(invalid_length(i, length_text));
    }
    if (auto r = read_one(i, array[i]); !r) return r;
  }
  if (array.size() > fields.size()) {
    return std::unexpected(invalid_length(array.size(), "fewer elements in array"));
  }
  return {};
}

}  // namespace

Result<void> read_fields(const Json& value, std::string_view name_text,
                         std::string_view length_text, const std::vector<FieldInfo>& fields,
                         MemberOrder order, const ReadOne& read_one) {
  if (value.is_object()) return read_object(value, fields, order, read_one);
  if (value.is_array()) return read_array(value, length_text, fields, read_one);
  return std::unexpected(invalid_type(value, name_text));
}

}  // namespace detail
}  // namespace pm::record
