#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/signing.h"
#include "evidence/attempt.h"
#include "evidence/pipeline.h"
#include "evidence/run_task.h"
#include "support/thread_count.h"
#include "support/concurrent_http_server.h"
#include "support/loopback_http_server.h"
#include "support/read_text.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

using namespace std::chrono_literals;
using testing::ConcurrentHttpServer;
using testing::LoopbackHttpServer;
using testing::Reply;
using testing::ScriptedResponse;

constexpr const char* KEY = "00112233445566778899aabbccddeeff";

evidence::Timing fast() {
  evidence::Timing t;
  t.first_pause = std::chrono::milliseconds(1);
  t.max_pause = std::chrono::milliseconds(4);
  t.drain_limit = std::chrono::milliseconds(20000);
  t.drain_step = std::chrono::milliseconds(5);
  return t;
}

evidence::RecorderConfig config_for(const std::string& origin, const std::filesystem::path& dir) {
  return {"sess-1", origin, "/graphql/query", "bearer-x", KEY, dir};
}

std::string ticket_answer(const std::string& put_origin) {
  return R"({"data":{"issueScreenSnapshotUpload":{"url":")" + put_origin + R"(/put/1","storageKey":"k"}}})";
}

void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(EvidenceEnvelope, MembersInOrderAndSignedByTheOneRule) {
  EXPECT_EQ(evidence::canonical_envelope(evidence::SCREEN, "s\"1", 7, 1700000000123, 0, 42, "ab"),
            R"({"byteSize":42,"capturedAtMs":1700000000123,"secureSessionId":"s\"1","seq":7,"sha256":"ab"})");
  EXPECT_EQ(evidence::canonical_envelope(evidence::AUDIO, "s", -2, 10, 20, 5, "cd"),
            R"({"byteSize":5,"endMs":20,"secureSessionId":"s","seq":-2,"sha256":"cd","startMs":10})");
  EXPECT_EQ(evidence::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto key = decode_hex(KEY);
  ASSERT_TRUE(key);
  EXPECT_EQ(*evidence::sign_hmac(KEY, "x"), hmac_sha256_hex(*key, "x"));
  EXPECT_EQ(evidence::sign_hmac("abc", "x").error().display(), "Odd number of digits");
  EXPECT_EQ(evidence::item_file_name(7, "jpg"), "000007.jpg");
  EXPECT_EQ(evidence::item_file_name(1234567, "json"), "1234567.json");
}

TEST(EvidenceTicket, AnswersThatGiveNoTicket) {
  struct Case {
    const evidence::Kind* kind;
    std::string answer;
    evidence::AttemptMode mode;
    std::string result;  // the URL, or the error
  };
  const auto* screen = &evidence::SCREEN;
  const auto* webcam = &evidence::WEBCAM;
  const auto* audio = &evidence::AUDIO;
  const Case cases[] = {
      {screen, R"({"data":{"issueScreenSnapshotUpload":{"url":"http://x/1"}}})", evidence::AttemptMode::Live,
       "http://x/1"},
      {screen, R"({"data":null})", evidence::AttemptMode::Live, "issueScreenSnapshotUpload: no data"},
      {screen, R"({"data":{}})", evidence::AttemptMode::Live, "issueScreenSnapshotUpload: no data"},
      {screen, R"({})", evidence::AttemptMode::Replay, "issueScreenSnapshotUpload (replay): no data"},
      {screen, R"({"data":{"issueScreenSnapshotUpload":null}})", evidence::AttemptMode::Live,
       "issueScreenSnapshotUpload: missing url"},
      {screen, R"({"data":{"issueScreenSnapshotUpload":{"url":5}}})", evidence::AttemptMode::Replay,
       "issueScreenSnapshotUpload (replay): missing url"},
      // Each kind reads its own answer field and names it in its errors.
      {webcam, R"({"data":{"issueWebcamSnapshotUpload":{"url":"http://x/2"}}})", evidence::AttemptMode::Live,
       "http://x/2"},
      {webcam, R"({"data":{"issueScreenSnapshotUpload":{"url":"http://x/2"}}})", evidence::AttemptMode::Live,
       "issueWebcamSnapshotUpload: no data"},
      {webcam, R"({"data":null})", evidence::AttemptMode::Replay, "issueWebcamSnapshotUpload (replay): no data"},
      {webcam, R"({"data":{"issueWebcamSnapshotUpload":{}}})", evidence::AttemptMode::Live,
       "issueWebcamSnapshotUpload: missing url"},
      {webcam, R"({"data":{"issueWebcamSnapshotUpload":null}})", evidence::AttemptMode::Replay,
       "issueWebcamSnapshotUpload (replay): missing url"},
      {audio, R"({"data":{"issueAudioChunkUpload":{"url":"http://x/3"}}})", evidence::AttemptMode::Live,
       "http://x/3"},
      {audio, R"({"data":{}})", evidence::AttemptMode::Live, "issueAudioChunkUpload: no data"},
      {audio, R"({})", evidence::AttemptMode::Replay, "issueAudioChunkUpload (replay): no data"},
      {audio, R"({"data":{"issueAudioChunkUpload":"http://x/3"}})", evidence::AttemptMode::Live,
       "issueAudioChunkUpload: missing url"},
      {audio, R"({"data":{"issueAudioChunkUpload":{"url":null}}})", evidence::AttemptMode::Replay,
       "issueAudioChunkUpload (replay): missing url"},
  };
  for (const auto& c : cases) {
    auto url = evidence::ticket_url(*c.kind, nlohmann::json::parse(c.answer), c.mode);
    EXPECT_EQ(url ? *url : url.error().display(), c.result) << c.answer;
  }
}

TEST(EvidenceGraphql, AddressAnswersAndErrors) {
  struct Case {
    ScriptedResponse response;
    std::string origin_suffix;
    std::string path;
    std::string target;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {{200, "OK", R"({"data":{},"errors":[]})"}, "//", "/graphql/query", "/graphql/query", ""},
      {{200, "OK", R"({"errors":null})"}, "/api", "gql", "/apigql", ""},
      {{200, "OK", R"({"errors":[{"message":"m"}]})"}, "", "/q", "/q", R"(graphql errors: [{"message":"m"}])"},
      {{400, "Bad Request", R"({"errors":[{"message":"m"}]})"}, "", "/q", "/q", "graphql status 400 Bad Request"},
      {{200, "OK", "not json"}, "", "/q", "/q", "graphql body"},
  };
  for (const auto& c : cases) {
    LoopbackHttpServer server({c.response});
    evidence::RecorderConfig cfg{"s", server.origin() + c.origin_suffix, c.path, "tok", KEY, {}};
    auto answer = evidence::gql_call(cfg, {{"query", "q"}, {"variables", nlohmann::json::object()}}, fast());
    EXPECT_EQ(answer ? "" : answer.error().display(), c.error) << c.origin_suffix << c.path;
    auto got = server.requests();
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].target, c.target);
    EXPECT_EQ(got[0].headers["authorization"], "Bearer tok");
  }
}

TEST(EvidenceGraphql, ClientEventCarriesItsVariables) {
  LoopbackHttpServer server({{200, "OK", R"({"data":{"logSecureClientEvent":{"id":"1"}}})"}});
  evidence::RecorderConfig cfg{"sess", server.origin(), "/g", "tok", KEY, {}};
  ASSERT_TRUE(evidence::emit_integrity_event(cfg, "SCREEN_BLACKED", "warn", {{"lumaMean", 1.5}}, fast()));
  auto body = nlohmann::json::parse(server.requests().at(0).body);
  EXPECT_EQ(body["query"], std::string(evidence::LOG_CLIENT_EVENT_QUERY));
  EXPECT_EQ(body["variables"], nlohmann::json::parse(
                                   R"({"secureSessionId":"sess","kind":"SCREEN_BLACKED","severity":"warn","metadata":{"lumaMean":1.5}})"));
  EXPECT_EQ(evidence::LOG_CLIENT_EVENT_QUERY.size(), 331U);
  EXPECT_EQ(evidence::SCREEN.issue_query.size(), 543U);
  EXPECT_EQ(evidence::WEBCAM.issue_query.size(), 543U);
  EXPECT_EQ(evidence::AUDIO.issue_query.size(), 567U);
  EXPECT_EQ(evidence::SCREEN.finalize_query.size(), 160U);
  EXPECT_EQ(evidence::WEBCAM.finalize_query.size(), 160U);
  EXPECT_EQ(evidence::AUDIO.finalize_query.size(), 152U);
}

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto rt = evidence::UploadRuntime::start("test-upload");
    ASSERT_TRUE(rt);
    runtime = std::move(*rt);
  }
  evidence::UploadItem item(std::int32_t seq) {
    evidence::UploadItem it;
    it.bytes = "jpeg-bytes-" + std::to_string(seq);
    it.seq = seq;
    it.captured_ms = 1700000000000;
    it.device_meta = evidence::screen_device_meta(16, 9, std::string("focus_lost"));
    return it;
  }
  testing::TempDir dir;
  std::unique_ptr<evidence::UploadRuntime> runtime;
};

TEST_F(PipelineTest, UploadsThroughTicketPutAndFinalise) {
  LoopbackHttpServer put({{200, "OK", ""}});
  LoopbackHttpServer gql({{200, "OK", ticket_answer(put.origin())},
                          {200, "OK", R"({"data":{"finalizeScreenSnapshot":true}})"}});
  const auto cfg = config_for(gql.origin(), dir.path());
  write(dir.path() / "next_seq", "5");
  evidence::UploadShared shared;
  evidence::spawn_upload(evidence::SCREEN, cfg, item(4), runtime->handle(), shared, fast());
  evidence::drain_pending(shared, fast());
  ASSERT_EQ(shared.uploaded->load(), 1U) << shared.last_error_copy().value_or("");

  auto calls = gql.requests();
  ASSERT_EQ(calls.size(), 2U);
  auto issue = nlohmann::json::parse(calls[0].body);
  EXPECT_EQ(issue["query"], std::string(evidence::SCREEN.issue_query));
  const auto& v = issue["variables"];
  EXPECT_EQ(v["seq"], 4);
  EXPECT_EQ(v["byteSize"], 12);
  EXPECT_TRUE(v["capturedAtMs"].is_number_float());
  EXPECT_NE(calls[0].body.find(R"("capturedAtMs":1700000000000.0)"), std::string::npos);
  EXPECT_EQ(v["sha256"], evidence::sha256_hex("jpeg-bytes-4"));
  const auto envelope =
      evidence::canonical_envelope(evidence::SCREEN, "sess-1", 4, 1700000000000, 0, 12, v["sha256"].get<std::string>());
  EXPECT_EQ(v["hmac"], *evidence::sign_hmac(KEY, envelope));
  EXPECT_EQ(v["deviceMeta"], nlohmann::json::parse(R"({"height":9,"platform":"linux","reason":"focus_lost","width":16})"));
  EXPECT_EQ(nlohmann::json::parse(calls[1].body)["variables"],
            nlohmann::json::parse(R"({"secureSessionId":"sess-1","seq":4})"));

  auto puts = put.requests();
  ASSERT_EQ(puts.size(), 1U);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_EQ(puts[0].body, "jpeg-bytes-4");
  EXPECT_EQ(puts[0].headers["content-type"], "image/jpeg");
  EXPECT_EQ(puts[0].headers.count("authorization"), 0U);
  // Queued before the attempt, removed once finalised.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "000004.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "000004.json"));
}

TEST_F(PipelineTest, FinaliseMustAnswerTrue) {
  struct Case {
    const evidence::Kind* kind;
    std::string field;
  };
  const Case kinds[] = {{&evidence::SCREEN, "finalizeScreenSnapshot"},
                        {&evidence::WEBCAM, "finalizeWebcamSnapshot"},
                        {&evidence::AUDIO, "finalizeAudioChunk"}};
  for (const auto& k : kinds) {
    for (const std::string answer : {R"(false)", R"(null)", R"("true")"}) {
      LoopbackHttpServer gql({{200, "OK", R"({"data":{")" + k.field + R"(":)" + answer + "}}"}});
      auto done = testing::run_task(runtime->handle(), evidence::finalize_item(*k.kind, config_for(gql.origin(), dir.path()), 1,
                                                                               runtime->handle(), fast()));
      ASSERT_FALSE(done) << k.field << answer;
      EXPECT_EQ(done.error().display(), k.field + " returned false / errored");
    }
    LoopbackHttpServer gql({{200, "OK", R"({"data":{")" + k.field + R"(":true}})"}});
    auto done = testing::run_task(runtime->handle(), evidence::finalize_item(*k.kind, config_for(gql.origin(), dir.path()), 1,
                                                                             runtime->handle(), fast()));
    EXPECT_TRUE(done) << k.field;
    EXPECT_EQ(nlohmann::json::parse(gql.requests().at(0).body)["query"], std::string(k.kind->finalize_query));
  }
}

TEST_F(PipelineTest, FiveFailedAttemptsQueueTheItem) {
  LoopbackHttpServer put({{503, "Service Unavailable", ""}});
  LoopbackHttpServer gql({{200, "OK", ticket_answer(put.origin())}});
  const auto cfg = config_for(gql.origin(), dir.path());
  evidence::UploadShared shared;
  evidence::spawn_upload(evidence::SCREEN, cfg, item(9), runtime->handle(), shared, fast());
  evidence::drain_pending(shared, fast());
  EXPECT_EQ(shared.last_error_copy(), "screen snapshot 9 upload failed: presigned PUT returned 503 Service Unavailable");
  EXPECT_EQ(gql.requests().size(), 5U);  // a new ticket per attempt
  EXPECT_EQ(put.requests().size(), 5U);
  EXPECT_EQ(slurp(dir.path() / "000009.jpg"), "jpeg-bytes-9");
  auto sidecar = evidence::read_sidecar(slurp(dir.path() / "000009.json"), evidence::SidecarForm::CapturedAt);
  ASSERT_TRUE(sidecar) << sidecar.error().chain();
  EXPECT_EQ(sidecar->seq, 9);
  EXPECT_EQ(sidecar->byte_size, 12U);
  EXPECT_EQ(sidecar->device_meta["reason"], "focus_lost");
  // Only the two files: no partial file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// A stop that cuts an item's retries short keeps the item for the next start.
TEST_F(PipelineTest, ItemsCutOffByTheStopAreKeptInTheQueue) {
  LoopbackHttpServer gql({{502, "Bad Gateway", ""}});
  const auto cfg = config_for(gql.origin(), dir.path());
  auto slow = fast();
  slow.first_pause = std::chrono::hours(1);
  slow.max_pause = std::chrono::hours(1);
  evidence::UploadShared shared;
  evidence::spawn_upload(evidence::SCREEN, cfg, item(6), runtime->handle(), shared, slow);
  // The first attempt fails, then the task pauses; the stop cancels the pause.
  for (int i = 0; i < 300 && gql.requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(gql.requests().size(), 1U);
  runtime->shutdown(std::chrono::seconds(30));
  for (int i = 0; i < 300 && !std::filesystem::exists(dir.path() / "000006.json"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(slurp(dir.path() / "000006.jpg"), "jpeg-bytes-6");
  auto sidecar = evidence::read_sidecar(slurp(dir.path() / "000006.json"), evidence::SidecarForm::CapturedAt);
  ASSERT_TRUE(sidecar) << sidecar.error().chain();
  EXPECT_EQ(sidecar->seq, 6);
  EXPECT_EQ(shared.pending->load(), 1);
  EXPECT_EQ(shared.uploaded->load(), 0);
}

// Items in flight share the runtime's two threads; at most eight are tried
// at once, the first ones queued first; the stop ends every transfer at once
// and every item, tried or still waiting, is left in the queue folder.
TEST(EvidenceUploads, TransfersAreCappedAndTheStopEndsThemAtOnce) {
  constexpr int ITEMS = 20;
  testing::TempDir dir;
  ConcurrentHttpServer gql([](const testing::ReceivedRequest&) { return Reply{200, "", true}; });
  auto runtime = evidence::UploadRuntime::start("cap-test-upload");
  ASSERT_TRUE(runtime);
  auto timing = fast();
  timing.graphql_limit = 120s;
  evidence::UploadShared shared;
  for (int seq = 0; seq < ITEMS; ++seq) {
    evidence::UploadItem it{"bytes-" + std::to_string(seq), seq, 1700000000000, 0, 0,
                            evidence::screen_device_meta(16, 9, std::nullopt)};
    evidence::spawn_upload(evidence::SCREEN, config_for(gql.origin(), dir.path()), std::move(it),
                           (*runtime)->handle(), shared, timing);
  }
  for (int i = 0; i < 3000 && gql.in_flight() < 8; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(gql.in_flight(), 8);
  EXPECT_EQ(testing::threads_named("cap-test-upload"), 2);

  (*runtime)->shutdown(1h);
  for (int i = 0; i < 3000 && gql.abandoned() < 8; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(gql.abandoned(), 8);
  EXPECT_EQ(gql.max_in_flight(), 8);
  std::set<int> asked;
  for (const auto& r : gql.requests()) asked.insert(nlohmann::json::parse(r.body)["variables"]["seq"].get<int>());
  // Each of the two threads readies one item (digest, signature, queue
  // file) before it asks for a turn, so one item slowed on its thread may be
  // overtaken by the next one: the eight asked are eight of the first nine.
  EXPECT_EQ(asked.size(), 8U);
  EXPECT_LE(*asked.rbegin(), 8);
  EXPECT_EQ(shared.pending->load(), static_cast<std::uint32_t>(ITEMS));
  EXPECT_EQ(shared.uploaded->load(), 0U);
  for (int seq = 0; seq < ITEMS; ++seq) {
    EXPECT_EQ(slurp(dir.path() / evidence::item_file_name(seq, "jpg")), "bytes-" + std::to_string(seq));
    EXPECT_TRUE(evidence::read_sidecar(slurp(dir.path() / evidence::item_file_name(seq, "json")),
                                       evidence::SidecarForm::CapturedAt))
        << seq;
  }
}

// An item is in its queue folder before its first attempt, so a process
// killed during the retries loses nothing; once finalised it is removed,
// but only while next_seq on the disk is past it.
TEST_F(PipelineTest, ItemIsQueuedBeforeItsFirstAttemptAndRemovedOnceFinalised) {
  ConcurrentHttpServer gql([](const testing::ReceivedRequest&) { return Reply{200, "", true}; });
  auto timing = fast();
  timing.graphql_limit = 120s;
  evidence::UploadShared shared;
  evidence::spawn_upload(evidence::SCREEN, config_for(gql.origin(), dir.path()), item(5), runtime->handle(), shared,
                         timing);
  for (int i = 0; i < 3000 && gql.in_flight() < 1; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(gql.in_flight(), 1);
  EXPECT_EQ(slurp(dir.path() / "000005.jpg"), "jpeg-bytes-5");
  auto sidecar = evidence::read_sidecar(slurp(dir.path() / "000005.json"), evidence::SidecarForm::CapturedAt);
  ASSERT_TRUE(sidecar) << sidecar.error().chain();
  EXPECT_EQ(sidecar->sha256, evidence::sha256_hex("jpeg-bytes-5"));

  struct Case {
    std::optional<std::string> next_seq;
    bool removed;
  };
  // next_seq 5 (its write failed, say) is not past seq 5: a crash could hand
  // seq 5 to another item, so the finalised one stays queued instead.
  for (const Case& c : {Case{"6", true}, Case{"5", false}, Case{std::nullopt, false}}) {
    testing::TempDir queue;
    if (c.next_seq) write(queue.path() / "next_seq", *c.next_seq);
    LoopbackHttpServer put({{200, "OK", ""}});
    LoopbackHttpServer ok({{200, "OK", ticket_answer(put.origin())},
                           {200, "OK", R"({"data":{"finalizeScreenSnapshot":true}})"}});
    evidence::UploadShared done;
    evidence::spawn_upload(evidence::SCREEN, config_for(ok.origin(), queue.path()), item(5), runtime->handle(), done,
                           fast());
    evidence::drain_pending(done, fast());
    EXPECT_EQ(done.uploaded->load(), 1U);
    EXPECT_EQ(std::filesystem::exists(queue.path() / "000005.jpg"), !c.removed) << c.next_seq.value_or("none");
    EXPECT_EQ(std::filesystem::exists(queue.path() / "000005.json"), !c.removed) << c.next_seq.value_or("none");
  }
}

// A queue folder the disk refuses keeps the item in memory for its
// attempts; the recorder's last error says so.
TEST_F(PipelineTest, ItemTheQueueRefusesIsStillTriedFromMemory) {
  LoopbackHttpServer put({{200, "OK", ""}});
  LoopbackHttpServer gql({{200, "OK", ticket_answer(put.origin())},
                          {200, "OK", R"({"data":{"finalizeScreenSnapshot":true}})"}});
  evidence::UploadShared shared;
  evidence::spawn_upload(evidence::SCREEN, config_for(gql.origin(), dir.path() / "gone"), item(3), runtime->handle(),
                         shared, fast());
  evidence::drain_pending(shared, fast());
  EXPECT_EQ(shared.uploaded->load(), 1U);
  EXPECT_EQ(put.requests().at(0).body, "jpeg-bytes-3");
  const auto text = shared.last_error_copy().value_or("");
  EXPECT_EQ(text.rfind("screen snapshot 3 kept in memory only: persisting screen snapshot to retry queue: ", 0), 0U)
      << text;
  EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
}

TEST_F(PipelineTest, TaskCountsFailuresAndSuccesses) {
  struct Case {
    const evidence::Kind* kind;
    std::string last_error;
    std::string queued;
  };
  const Case cases[] = {
      {&evidence::SCREEN, "screen snapshot 3 upload failed: graphql status 502 Bad Gateway", "000003.jpg"},
      {&evidence::WEBCAM, "snapshot 3 upload failed: graphql status 502 Bad Gateway", "000003.jpg"},
      {&evidence::AUDIO, "chunk 3 upload failed: graphql status 502 Bad Gateway", "000003.opus"},
  };
  for (const auto& c : cases) {
    testing::TempDir queue;
    LoopbackHttpServer gql({{502, "Bad Gateway", ""}});
    evidence::UploadShared shared;
    evidence::spawn_upload(*c.kind, config_for(gql.origin(), queue.path()), item(3), runtime->handle(), shared,
                           fast());
    evidence::drain_pending(shared, fast());
    EXPECT_EQ(shared.pending->load(), 0U);
    EXPECT_EQ(shared.uploaded->load(), 0U);
    EXPECT_EQ(shared.last_error_copy(), c.last_error);
    EXPECT_TRUE(std::filesystem::exists(queue.path() / c.queued)) << c.queued;
    EXPECT_TRUE(std::filesystem::exists(queue.path() / "000003.json")) << c.queued;
  }
}

TEST_F(PipelineTest, BadKeyOrMissingFolderEndsTheItem) {
  LoopbackHttpServer gql({{502, "Bad Gateway", ""}});
  auto cfg = config_for(gql.origin(), dir.path());
  cfg.hmac_key = "abc";
  evidence::UploadShared unsigned_item;
  evidence::spawn_upload(evidence::SCREEN, cfg, item(1), runtime->handle(), unsigned_item, fast());
  evidence::drain_pending(unsigned_item, fast());
  EXPECT_EQ(unsigned_item.last_error_copy(), "screen snapshot 1 upload failed: Odd number of digits");
  EXPECT_TRUE(gql.requests().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  cfg = config_for(gql.origin(), dir.path() / "gone");
  evidence::UploadShared lost;
  evidence::spawn_upload(evidence::SCREEN, cfg, item(2), runtime->handle(), lost, fast());
  evidence::drain_pending(lost, fast());
  const auto text = lost.last_error_copy().value_or("");
  EXPECT_EQ(text.rfind("screen snapshot 2 upload failed: persisting screen snapshot to retry queue: ", 0), 0U) << text;
  EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
}

TEST_F(PipelineTest, ReplayUploadsReadableItemsAndLeavesTheRest) {
  const auto& d = dir.path();
  evidence::QueuedSidecar good{3, 1700000000000, 0, 0, 99, "ab", "cd", {{"width", 1}}};
  write(d / "000003.jpg", "stored");
  write(d / "000003.json", evidence::sidecar_text(good, evidence::SidecarForm::CapturedAt));
  write(d / "000004.jpg", "no sidecar");
  write(d / "000005.jpg", "bad sidecar");
  write(d / "000005.json", R"({"seq":5})");
  write(d / "000006.JPG", "capital");
  write(d / "000006.json", evidence::sidecar_text(good, evidence::SidecarForm::CapturedAt));
  write(d / "next_seq", "7");

  LoopbackHttpServer put({{200, "OK", ""}});
  LoopbackHttpServer gql({{200, "OK", ticket_answer(put.origin())},
                          {200, "OK", R"({"data":{"finalizeScreenSnapshot":true}})"}});
  evidence::UploadShared shared;
  ASSERT_TRUE(evidence::replay_queue_dir(evidence::SCREEN, config_for(gql.origin(), d), runtime->handle(),
                                         shared, fast()));
  evidence::drain_pending(shared, fast());
  EXPECT_EQ(shared.uploaded->load(), 1U);
  EXPECT_EQ(shared.pending->load(), 0U);
  auto issue = nlohmann::json::parse(gql.requests().at(0).body)["variables"];
  EXPECT_EQ(issue["byteSize"], 99);  // the stored size, not the file's
  EXPECT_EQ(issue["hmac"], "cd");
  EXPECT_EQ(put.requests().at(0).body, "stored");
  EXPECT_FALSE(std::filesystem::exists(d / "000003.jpg"));
  EXPECT_FALSE(std::filesystem::exists(d / "000003.json"));
  for (const char* kept : {"000004.jpg", "000005.jpg", "000005.json", "000006.JPG", "next_seq"}) {
    EXPECT_TRUE(std::filesystem::exists(d / kept)) << kept;
  }
}

TEST_F(PipelineTest, FailedReplayKeepsFilesAndNamesTheOutermostError) {
  const auto& d = dir.path();
  evidence::QueuedSidecar good{12, 1, 0, 0, 6, "ab", "cd", nullptr};
  write(d / "000012.jpg", "stored");
  write(d / "000012.json", evidence::sidecar_text(good, evidence::SidecarForm::CapturedAt));
  LoopbackHttpServer gql({{200, "OK", "garbage"}});
  evidence::UploadShared shared;
  ASSERT_TRUE(evidence::replay_queue_dir(evidence::SCREEN, config_for(gql.origin(), d), runtime->handle(),
                                         shared, fast()));
  evidence::drain_pending(shared, fast());
  EXPECT_EQ(gql.requests().size(), 1U);  // one attempt only
  EXPECT_EQ(shared.last_error_copy(), "screen replay seq 12 failed: graphql body");
  EXPECT_TRUE(std::filesystem::exists(d / "000012.jpg"));
  EXPECT_TRUE(std::filesystem::exists(d / "000012.json"));

  // The webcam and audio queues word their replay failures without "screen".
  write(d / "000012.opus", "stored");
  for (const auto* kind : {&evidence::WEBCAM, &evidence::AUDIO}) {
    write(d / "000012.json", evidence::sidecar_text(good, kind->times));
    LoopbackHttpServer again({{200, "OK", "garbage"}});
    evidence::UploadShared other;
    ASSERT_TRUE(evidence::replay_queue_dir(*kind, config_for(again.origin(), d), runtime->handle(), other, fast()));
    evidence::drain_pending(other, fast());
    EXPECT_EQ(again.requests().size(), 1U);
    EXPECT_EQ(other.last_error_copy(), "replay seq 12 failed: graphql body");
  }
}

TEST(EvidenceSeq, NextSeqFileStartsAndContinuesTheNumbering) {
  struct Case {
    std::optional<std::string> text;
    std::int32_t first;
  };
  const Case cases[] = {{" 12\n", 12}, {"41", 41}, {"+5", 5}, {"-3", -3}, {"abc", 0}, {std::nullopt, 0},
                        {"2147483648", 0}};
  for (const auto& c : cases) {
    testing::TempDir dir;
    if (c.text) write(dir.path() / "next_seq", *c.text);
    evidence::SeqCounter seq(evidence::SCREEN, dir.path());
    EXPECT_EQ(seq.take(), c.first) << c.text.value_or("(none)");
    // The block reserved before its first number went out.
    EXPECT_EQ(slurp(dir.path() / "next_seq"), std::to_string(c.first + evidence::SEQ_BLOCK));
    EXPECT_EQ(seq.take(), c.first + 1);
  }
}

// A number handed out while next_seq could not be written (a full disk) is
// never handed out again by the counter of a restart: the lost item leaves
// a gap. The block is renewed once the disk takes writes again.
TEST(EvidenceSeq, NumbersTakenWhileTheDiskIsFullAreNeverReused) {
  testing::TempDir dir;
  std::vector<std::int32_t> taken;
  {
    evidence::SeqCounter seq(evidence::WEBCAM, dir.path());
    for (int i = 0; i < 3; ++i) taken.push_back(seq.take());
    // Every write of next_seq from here fails, as on a full disk: its
    // partial name is taken by a folder.
    std::filesystem::create_directory(dir.path() / ".next_seq.partial");
    while (taken.size() < evidence::SEQ_BLOCK) taken.push_back(seq.take(/*quiet=*/true));
  }
  // Killed with every item past the third kept only in memory.
  EXPECT_EQ(evidence::SeqCounter(evidence::WEBCAM, dir.path()).peek(), taken.back() + 1);
  // Half a block before the reserve runs out, the next one is written.
  std::filesystem::remove(dir.path() / ".next_seq.partial");
  ASSERT_FALSE(std::filesystem::exists(dir.path() / ".next_seq.partial"));
  evidence::SeqCounter seq(evidence::WEBCAM, dir.path());
  std::int32_t last = 0;
  for (int i = 0; i < evidence::SEQ_BLOCK; ++i) last = seq.take();
  EXPECT_GT(evidence::SeqCounter(evidence::WEBCAM, dir.path()).peek(), last);
}

// The counter starts above every seq still queued, so a lost or damaged
// next_seq never makes a new item replace a queued one; the raised value is
// written at once.
TEST(EvidenceSeq, CounterStartsAboveEveryQueuedSeq) {
  struct Case {
    const evidence::Kind* kind;
    std::optional<std::string> next_seq;
    std::vector<std::string> files;
    std::int32_t first;
  };
  const Case cases[] = {
      {&evidence::SCREEN, "2", {"000005.jpg", "000005.json", "000001.jpg"}, 6},
      {&evidence::AUDIO, std::nullopt, {"000009.opus", "000009.json"}, 10},
      {&evidence::WEBCAM, "abc", {"000003.json"}, 4},
      {&evidence::SCREEN, "20", {"000005.jpg", "000005.json"}, 20},
      {&evidence::SCREEN, "-7", {"-00003.jpg", "-00003.json"}, -2},
      {&evidence::SCREEN, "1", {"000050.opus", ".000060.jpg.partial", "notes.jpg"}, 1},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    if (c.next_seq) write(dir.path() / "next_seq", *c.next_seq);
    for (const auto& f : c.files) write(dir.path() / f, "x");
    evidence::SeqCounter seq(*c.kind, dir.path());
    EXPECT_EQ(seq.peek(), c.first) << c.files.front();
    EXPECT_EQ(slurp(dir.path() / "next_seq"), c.next_seq && c.first == std::atoi(c.next_seq->c_str())
                                                  ? *c.next_seq
                                                  : std::to_string(c.first))
        << c.files.front();
  }
}

// The replay raises next_seq before any of its tasks can remove a queued
// file, so a counter made after it still starts above the replayed items.
TEST_F(PipelineTest, ReplayKeepsTheCounterAboveWhatItReplays) {
  const auto& d = dir.path();
  evidence::QueuedSidecar good{7, 1700000000000, 0, 0, 6, "ab", "cd", {{"width", 1}}};
  write(d / "000007.jpg", "stored");
  write(d / "000007.json", evidence::sidecar_text(good, evidence::SidecarForm::CapturedAt));
  write(d / "next_seq", "1");
  LoopbackHttpServer put({{200, "OK", ""}});
  LoopbackHttpServer gql({{200, "OK", ticket_answer(put.origin())},
                          {200, "OK", R"({"data":{"finalizeScreenSnapshot":true}})"}});
  evidence::UploadShared shared;
  ASSERT_TRUE(evidence::replay_queue_dir(evidence::SCREEN, config_for(gql.origin(), d), runtime->handle(), shared,
                                         fast()));
  evidence::drain_pending(shared, fast());
  EXPECT_EQ(shared.uploaded->load(), 1U);
  EXPECT_FALSE(std::filesystem::exists(d / "000007.jpg"));
  EXPECT_EQ(evidence::SeqCounter(evidence::SCREEN, d).peek(), 8);
}

TEST(EvidenceQueueDir, SessionIdMustBeOneFolderName) {
  const std::filesystem::path base = "/data";
  EXPECT_EQ(*evidence::queue_dir_for(base, evidence::SCREEN_QUEUE_FOLDER, "sess-1"),
            base / "secure-exam-screen" / "sess-1");
  for (const char* bad : {"", ".", "..", "../x", "a/b"}) {
    auto r = evidence::queue_dir_for(base, evidence::SCREEN_QUEUE_FOLDER, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().display().rfind("invalid secure session id", 0), 0U);
  }
}

}  // namespace
}  // namespace pm
