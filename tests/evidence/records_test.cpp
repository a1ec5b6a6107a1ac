#include <gtest/gtest.h>

#include "evidence/records.h"

namespace pm {
namespace {

using evidence::ItemNoun;
using evidence::SidecarForm;

TEST(EvidenceReplies, StatusAndStopKeepTheirKeyOrder) {
  struct Case {
    evidence::QueueStatus status;
    ItemNoun noun;
    std::string text;
  };
  evidence::QueueStatus busy;
  busy.recording = true;
  busy.uploaded = 3;
  busy.pending = 2;
  busy.last_error = "say \"hi\"\nthen";
  const Case cases[] = {
      {{}, ItemNoun::Chunks,
       R"({"recording":false,"chunks_uploaded":0,"chunks_pending":0,"dropped_bytes":0,"last_error":null})"},
      {{}, ItemNoun::Snapshots,
       R"({"recording":false,"snapshots_uploaded":0,"snapshots_pending":0,"dropped_bytes":0,"last_error":null})"},
      {busy, ItemNoun::Snapshots,
       R"({"recording":true,"snapshots_uploaded":3,"snapshots_pending":2,"dropped_bytes":0,"last_error":"say \"hi\"\nthen"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(evidence::status_json(c.status, c.noun).dump(), c.text);
  EXPECT_EQ(evidence::stop_json({7, 1, 0}, ItemNoun::Snapshots).dump(),
            R"({"snapshots_uploaded":7,"snapshots_pending":1,"dropped_bytes":0})");
  EXPECT_EQ(evidence::stop_json({}, ItemNoun::Chunks).dump(),
            R"({"chunks_uploaded":0,"chunks_pending":0,"dropped_bytes":0})");
}

TEST(EvidenceSidecar, WritesThePrettyFormAndReadsItBack) {
  evidence::QueuedSidecar s;
  s.seq = 7;
  s.captured_ms = 1700000000123;
  s.byte_size = 42;
  s.sha256 = "ab";
  s.hmac = "cd";
  s.device_meta = {{"height", 900}, {"platform", "linux"}};
  const std::string text = evidence::sidecar_text(s, SidecarForm::CapturedAt);
  EXPECT_EQ(text,
            "{\n  \"seq\": 7,\n  \"captured_ms\": 1700000000123,\n  \"byte_size\": 42,\n"
            "  \"sha256\": \"ab\",\n  \"hmac\": \"cd\",\n  \"device_meta\": {\n    \"height\": 900,\n"
            "    \"platform\": \"linux\"\n  }\n}");
  auto back = evidence::read_sidecar(text, SidecarForm::CapturedAt);
  ASSERT_TRUE(back) << back.error().chain();
  EXPECT_EQ(back->seq, 7);
  EXPECT_EQ(back->captured_ms, 1700000000123U);
  EXPECT_EQ(back->device_meta, s.device_meta);

  s.start_ms = 10;
  s.end_ms = 20;
  const std::string audio = evidence::sidecar_text(s, SidecarForm::StartEnd);
  EXPECT_NE(audio.find("\"start_ms\": 10,\n  \"end_ms\": 20,"), std::string::npos);
  EXPECT_EQ(audio.find("captured_ms"), std::string::npos);
}

TEST(EvidenceSidecar, ReaderAcceptsAndRefuses) {
  struct Case {
    std::string text;
    SidecarForm form;
    std::string error;  // empty: accepted
  };
  const std::string meta = R"("device_meta":{})";
  const Case cases[] = {
      {R"({"device_meta":null,"hmac":"h","sha256":"s","byte_size":1,"captured_ms":2,"seq":3,"extra":[1]})",
       SidecarForm::CapturedAt, ""},
      {R"({"seq":-1,"captured_ms":2,"byte_size":1,"sha256":"s","hmac":"h",)" + meta + "}",
       SidecarForm::CapturedAt, ""},
      {"  \n" R"([1,2,3,"s","h",{}])", SidecarForm::CapturedAt, ""},
      {R"([1,2,3,4,"s","h",{}])", SidecarForm::StartEnd, ""},
      {R"({"seq":2147483648,"captured_ms":2,"byte_size":1,"sha256":"s","hmac":"h",)" + meta + "}",
       SidecarForm::CapturedAt, "invalid value: integer `2147483648`, expected i32"},
      {R"({"seq":1,"captured_ms":1700000000000.0,"byte_size":1,"sha256":"s","hmac":"h",)" + meta + "}",
       SidecarForm::CapturedAt, "invalid type: floating point `1700000000000.0`, expected u64"},
      {R"({"seq":1,"captured_ms":2,"byte_size":1,"sha256":"s","hmac":"h"})", SidecarForm::CapturedAt,
       "missing field `device_meta`"},
      {R"({"seq":1,"seq":2,"captured_ms":2,"byte_size":1,"sha256":"s","hmac":"h",)" + meta + "}",
       SidecarForm::CapturedAt, "duplicate field `seq`"},
      {R"([1,2,3,"s","h"])", SidecarForm::CapturedAt,
       "invalid length 5, expected struct QueuedSidecar with 6 elements"},
      {R"([1,2,3,4,"s","h"])", SidecarForm::StartEnd,
       "invalid length 6, expected struct QueuedSidecar with 7 elements"},
      {R"([1,2,3,"s","h",{},7])", SidecarForm::CapturedAt, "invalid length 7, expected fewer elements in array"},
      {R"("text")", SidecarForm::CapturedAt, R"(invalid type: string "text", expected struct QueuedSidecar)"},
      {"  ", SidecarForm::CapturedAt, "?"},
  };
  for (const auto& c : cases) {
    auto r = evidence::read_sidecar(c.text, c.form);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.text << ": " << r.error().chain();
    } else {
      ASSERT_FALSE(r) << c.text;
      if (c.error != "?") { EXPECT_EQ(r.error().display(), c.error) << c.text; }
    }
  }
}

}  // namespace
}  // namespace pm
