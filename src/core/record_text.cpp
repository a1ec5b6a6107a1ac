#include "core/record_text.h"

#include <string>
#include <vector>

#include <fmt/core.h>

namespace pm::record {
namespace {

// Builds the value like nlohmann's own DOM parser, except that object members
// are appended, never merged.
class KeepingParser {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(string_t& k) {
    auto& members = open_.back()->get_ref<Json::object_t&>();
    members.emplace_back(std::move(k), nullptr);
    slot_ = &members.back().second;
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  Json root;
  std::string error_;

 private:
  // Where the next value goes: the root, the member after a key, or the end
  // of the innermost open array.
  Json* place(Json value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json* container = open_.back();
    if (container->is_array()) {
      auto& elements = container->get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    if (open_.size() >= static_cast<std::size_t>(MAX_TEXT_DEPTH)) {
      error_ = fmt::format("nested deeper than {} levels", MAX_TEXT_DEPTH);
      return false;
    }
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<Json*> open_;
  Json* slot_ = nullptr;
};

}  // namespace

Result<Json> parse_text(std::string_view text) {
  KeepingParser parser;
  if (!Json::sax_parse(text, &parser)) return fail(parser.error_);
  return std::move(parser.root);
}

}  // namespace pm::record
