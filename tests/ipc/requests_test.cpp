#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ipc/requests.h"

namespace pm {
namespace {

using record::Json;

template <class T>
std::function<std::string(const Json&)> reader(const record::Record<T>& r) {
  return [&r](const Json& v) {
    auto out = r.read(v);
    return out ? std::string("ok") : out.error().display();
  };
}

TEST(RequestRecords, ReaderMessagesForEveryRecord) {
  const auto heartbeat = reader(ipc::START_HEARTBEAT_REQUEST);
  const auto store = reader(ipc::STORE_EXAM_LAUNCH_REQUEST);
  const auto sign = reader(ipc::SIGN_REQUEST);
  const auto audio = reader(ipc::START_AUDIO_REQUEST);
  const auto screen = reader(ipc::START_SCREEN_SNAPSHOTS_REQUEST);
  const auto webcam = reader(ipc::START_WEBCAM_SNAPSHOTS_REQUEST);
  struct Case {
    const std::function<std::string(const Json&)>* read;
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {&heartbeat, R"({"api_origin":"o","session_id":"s","interval_sec":5,"blacklist":[]})", "ok"},
      {&heartbeat, R"(["o","s",5,["x"]])", "ok"},
      {&heartbeat, R"({"api_origin":"o","session_id":"s","interval_sec":5,"blacklist":null})",
       "invalid type: null, expected a sequence"},
      {&heartbeat, R"({"api_origin":"o","session_id":"s","interval_sec":null,"blacklist":[]})",
       "invalid type: null, expected u64"},
      {&heartbeat, R"({"api_origin":"o","session_id":"s","interval_sec":-5,"blacklist":[]})",
       "invalid value: integer `-5`, expected u64"},
      {&heartbeat, "5", "invalid type: integer `5`, expected struct StartHeartbeatRequest"},
      {&heartbeat, R"(["o","s",5])", "invalid length 3, expected struct StartHeartbeatRequest with 4 elements"},

      {&store, R"({"token":"t","hmac_key":"k","other":{"deep":[1]}})", "ok"},
      {&store, R"(["t","k"])", "ok"},
      {&store, R"(["t"])", "invalid length 1, expected struct StoreExamLaunchRequest with 2 elements"},
      {&store, R"(["t","k","x"])", "invalid length 3, expected fewer elements in array"},
      {&store, R"({"hmac_key":"k"})", "missing field `token`"},
      {&store, R"({"token":"t","hmac_key":12.5})", "invalid type: floating point `12.5`, expected a string"},

      {&sign, R"({"payload":null})", "ok"},
      {&sign, "[null]", "ok"},
      {&sign, "[]", "invalid length 0, expected struct SignRequest with 1 element"},
      {&sign, "{}", "missing field `payload`"},
      {&sign, R"("text")", "invalid type: string \"text\", expected struct SignRequest"},

      {&audio, "{}", "missing field `secureSessionId`"},
      {&audio, R"({"secureSessionId":"s"})", "missing field `chunkSeconds`"},
      {&audio, R"({"secureSessionId":5,"apiOrigin":7})", "invalid type: integer `7`, expected a string"},
      {&audio, R"({"secureSessionId":"s","chunkSeconds":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {&audio, R"({"secureSessionId":"s","chunkSeconds":-1})", "invalid value: integer `-1`, expected u32"},
      {&audio, R"({"secureSessionId":"s","chunkSeconds":30.0})",
       "invalid type: floating point `30.0`, expected u32"},
      {&audio, R"({"secureSessionId":"s","chunkSeconds":"30"})", "invalid type: string \"30\", expected u32"},
      {&audio, R"({"secureSessionID":"s","chunkSeconds":30,"bitrateKbps":32,"apiOrigin":"o","graphqlPath":"/g","bearer":"b"})",
       "missing field `secureSessionId`"},
      {&audio, R"(["s",30,32,"o","/g","b"])", "ok"},
      {&audio, R"(["s",30])", "invalid length 2, expected struct StartAudioRequest with 6 elements"},

      {&screen, R"({"secureSessionId":"s","intervalSeconds":10,"apiOrigin":"o","graphqlPath":"/g","bearer":"b"})", "ok"},
      {&screen, R"({"SecureSessionId":"s","intervalSeconds":10,"apiOrigin":"o","graphqlPath":"/g","bearer":"b"})",
       "missing field `secureSessionId`"},
      {&screen, "[]", "invalid length 0, expected struct StartScreenSnapshotsRequest with 5 elements"},

      {&webcam, R"({"secureSessionId":"s","intervalSeconds":10,"burstOnCriticalEvent":1,"apiOrigin":"o","graphqlPath":"/g","bearer":"b"})",
       "invalid type: integer `1`, expected a boolean"},
      {&webcam, R"(["s",10,true,"o","/g","b"])", "ok"},
      {&webcam, "true", "invalid type: boolean `true`, expected struct StartWebcamSnapshotsRequest"},
  };
  for (const auto& c : cases) EXPECT_EQ((*c.read)(Json::parse(c.input)), c.message) << c.input;
}

TEST(RequestRecords, ArrayAndObjectGiveTheSameRecord) {
  auto from_array = ipc::STORE_EXAM_LAUNCH_REQUEST.read(Json::parse(R"(["tok","ab01"])"));
  auto from_object = ipc::STORE_EXAM_LAUNCH_REQUEST.read(Json::parse(R"({"hmac_key":"ab01","token":"tok"})"));
  ASSERT_TRUE(from_array && from_object);
  EXPECT_EQ(from_array->token, "tok");
  EXPECT_EQ(from_array->hmac_key, "ab01");
  EXPECT_EQ(from_object->token, from_array->token);
  EXPECT_EQ(from_object->hmac_key, from_array->hmac_key);

  auto hb = ipc::START_HEARTBEAT_REQUEST.read(
      Json::parse(R"({"interval_sec":18446744073709551615,"blacklist":["a",""],"session_id":"","api_origin":"o"})"));
  ASSERT_TRUE(hb);
  EXPECT_EQ(hb->interval_sec, UINT64_MAX);
  EXPECT_EQ(hb->blacklist, (std::vector<std::string>{"a", ""}));
}

}  // namespace
}  // namespace pm
