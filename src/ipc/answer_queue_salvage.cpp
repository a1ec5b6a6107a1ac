#include "ipc/answer_queue_salvage.h"

#include <optional>
#include <utility>
#include <vector>

namespace pm::ipc {
namespace {

using ojson = nlohmann::ordered_json;

// Deeper than any record the page writes: garbled bytes cannot pile up frames.
constexpr std::size_t MAX_DEPTH = 64;
// The record is depth 0, its sections 1, an entry 2: a container still open
// at a cut is kept only down to a section, so a half-read entry never counts.
constexpr std::size_t KEPT_OPEN_DEPTH = 1;

// Builds values from the bottom up: a container joins its parent only once it
// has closed, so after a cut or a garbled byte the containers still open hold
// nothing but complete members.
class CompleteValues final : public nlohmann::json_sax<ojson> {
 public:
  bool null() override { return add(ojson(nullptr), false); }
  bool boolean(bool v) override { return add(ojson(v), false); }
  bool number_integer(number_integer_t v) override { return add(ojson(v), true); }
  bool number_unsigned(number_unsigned_t v) override { return add(ojson(v), true); }
  bool number_float(number_float_t v, const string_t&) override { return add(ojson(v), true); }
  bool string(string_t& v) override { return add(ojson(std::move(v)), false); }
  bool binary(binary_t&) override { return fail(); }
  bool start_object(std::size_t) override { return open(ojson::object()); }
  bool start_array(std::size_t) override { return open(ojson::array()); }
  bool key(string_t& k) override {
    frames_.back().key = std::move(k);
    last_was_number_ = false;
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return fail();
  }

  // The complete value, or what the open containers hold after a failure.
  std::optional<ojson> finish() && {
    if (!failed_) return std::move(root_);
    // A number right before the cut may itself be cut short ("1700" read as "17").
    if (last_was_number_ && !frames_.empty()) {
      auto& top = frames_.back();
      if (top.value.is_object()) {
        top.value.erase(top.key);
      } else if (!top.value.empty()) {
        top.value.erase(top.value.size() - 1);
      }
    }
    while (!frames_.empty()) {
      Frame frame = std::move(frames_.back());
      frames_.pop_back();
      if (frames_.size() <= KEPT_OPEN_DEPTH) attach(std::move(frame.value));
    }
    return std::move(root_);
  }

  [[nodiscard]] bool failed() const { return failed_; }

 private:
  struct Frame {
    ojson value;
    std::string key;  // of the member being read, for an object
  };

  bool fail() {
    failed_ = true;
    return false;
  }
  bool open(ojson container) {
    if (frames_.size() >= MAX_DEPTH) return fail();
    frames_.push_back({std::move(container), {}});
    last_was_number_ = false;
    return true;
  }
  bool close() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    return add(std::move(frame.value), false);
  }
  bool add(ojson value, bool number) {
    attach(std::move(value));
    last_was_number_ = number;
    return true;
  }
  void attach(ojson value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return;
    }
    auto& top = frames_.back();
    if (top.value.is_object()) {
      top.value[top.key] = std::move(value);
    } else {
      top.value.push_back(std::move(value));
    }
  }

  std::vector<Frame> frames_;
  std::optional<ojson> root_;
  bool failed_ = false;
  bool last_was_number_ = false;
};

bool text_or_absent(const ojson& entry, const char* name) {
  const auto it = entry.find(name);
  return it == entry.end() || it->is_string();
}

bool sound_entry(const ojson& entry) {
  if (!entry.is_object()) return false;
  const auto field = [&](const char* name) { return entry.find(name); };
  return field("questionId") != entry.end() && field("questionId")->is_string() &&
         field("answer") != entry.end() && field("answer")->is_string() &&
         field("resources") != entry.end() && field("resources")->is_array() &&
         field("timestamp") != entry.end() && field("timestamp")->is_number() &&
         text_or_absent(entry, "studentId") && text_or_absent(entry, "secureSessionId");
}

// The members of a section that pass `sound`; damaged when it is not an
// object or some member fails.
ojson sound_members(const ojson* section, bool (*sound)(const ojson&), bool& damaged) {
  ojson kept = ojson::object();
  if (section == nullptr) return kept;
  if (!section->is_object()) {
    damaged = true;
    return kept;
  }
  for (const auto& [key, value] : section->items()) {
    if (sound(value)) {
      kept[key] = value;
    } else {
      damaged = true;
    }
  }
  return kept;
}

}  // namespace

SalvagedQueue salvage_answer_queue(std::string_view text) {
  CompleteValues builder;
  ojson::sax_parse(text, &builder);
  const bool cut = builder.failed();
  std::optional<ojson> read = std::move(builder).finish();

  SalvagedQueue out;
  out.damaged = cut;
  if (!read || !read->is_object()) {
    out.damaged = true;
    out.record = {{"answerQueue", ojson::object()}, {"sentNotes", ojson::object()}};
    return out;
  }
  const ojson& root = *read;
  const auto section = [&](const char* name) -> const ojson* {
    const auto it = root.find(name);
    return it == root.end() ? nullptr : &*it;
  };
  if (section("answerQueue") == nullptr) out.damaged = true;
  if (const ojson* version = section("version"); version != nullptr) {
    if (version->is_number()) {
      out.record["version"] = *version;
    } else {
      out.damaged = true;
    }
  }
  out.record["answerQueue"] = sound_members(section("answerQueue"), sound_entry, out.damaged);
  out.record["sentNotes"] =
      sound_members(section("sentNotes"), [](const ojson& v) { return v.is_number(); }, out.damaged);
  // Whatever else a later page keeps in the record goes along unjudged.
  for (const auto& [key, value] : root.items()) {
    if (key != "version" && key != "answerQueue" && key != "sentNotes") out.record[key] = value;
  }
  out.entries = out.record["answerQueue"].size();
  return out;
}

}  // namespace pm::ipc
