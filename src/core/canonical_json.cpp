#include "core/canonical_json.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/core.h>

#include "core/float_text.h"

namespace pm {
namespace {

void write_string(const std::string& text, std::string& out) {
  out += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

template <class J>
void write(const J& value, std::string& out) {
  switch (value.type()) {
    case J::value_t::null:
    case J::value_t::discarded:
    case J::value_t::binary:  // not JSON; parsed values never hold it
      out += "null";
      return;
    case J::value_t::boolean:
      out += value.template get<bool>() ? "true" : "false";
      return;
    case J::value_t::number_unsigned:
      out += std::to_string(value.template get<std::uint64_t>());
      return;
    case J::value_t::number_integer:
      out += std::to_string(value.template get<std::int64_t>());
      return;
    case J::value_t::number_float: {
      const double d = value.template get<double>();
      out += std::isfinite(d) ? float_text(d) : "null";
      return;
    }
    case J::value_t::string:
      write_string(value.template get_ref<const std::string&>(), out);
      return;
    case J::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        write(element, out);
      }
      out += ']';
      return;
    }
    case J::value_t::object: {
      std::vector<std::pair<const std::string*, const J*>> members;
      members.reserve(value.size());
      for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(&it.key(), &it.value());
      std::sort(members.begin(), members.end(),
                [](const auto& a, const auto& b) { return *a.first < *b.first; });
      out += '{';
      bool first = true;
      for (const auto& [key, member] : members) {
        if (!first) out += ',';
        first = false;
        write_string(*key, out);
        out += ':';
        write(*member, out);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string canonical_json(const nlohmann::ordered_json& value) {
  std::string out;
  write(value, out);
  return out;
}

std::string canonical_json(const nlohmann::json& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace pm
