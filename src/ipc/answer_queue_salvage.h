// Reading back the host's copy of the page's unsent answers when it is not
// the record the page wrote: cut short by a kill or a full disk, garbled, or
// of another form. Every complete entry is taken back; what cannot be read is
// reported, never passed over in silence.
//
// The record: {"version": n, "answerQueue": {key: entry}, "sentNotes": {key: ms}},
// an entry {"questionId": text, "answer": text, "resources": [..],
// "timestamp": ms, "studentId"?: text, "secureSessionId"?: text, ...}.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pm::ipc {

struct SalvagedQueue {
  nlohmann::ordered_json record;  // the sound part, in the record's form
  bool damaged = false;           // something of the text could not be taken back
  std::size_t entries = 0;        // answers taken back
};

// Judges a stored text and takes back what it can.
SalvagedQueue salvage_answer_queue(std::string_view text);

}  // namespace pm::ipc
