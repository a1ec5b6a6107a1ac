// The request records that commands read under the key `req`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/record_reader.h"

namespace pm::ipc {

struct StartHeartbeatRequest {
  std::string api_origin;
  std::string session_id;
  std::uint64_t interval_sec = 0;
  std::vector<std::string> blacklist;
};

struct StoreExamLaunchRequest {
  std::string token;
  std::string hmac_key;
};

struct SignRequest {
  record::Json payload;
};

struct StartAudioRequest {
  std::string secureSessionId;
  std::uint32_t chunkSeconds = 0;
  std::uint32_t bitrateKbps = 0;
  std::string apiOrigin;
  std::string graphqlPath;
  std::string bearer;
};

struct StartScreenSnapshotsRequest {
  std::string secureSessionId;
  std::uint32_t intervalSeconds = 0;
  std::string apiOrigin;
  std::string graphqlPath;
  std::string bearer;
};

struct StartWebcamSnapshotsRequest {
  std::string secureSessionId;
  std::uint32_t intervalSeconds = 0;
  bool burstOnCriticalEvent = false;
  std::string apiOrigin;
  std::string graphqlPath;
  std::string bearer;
};

inline const record::Record<StartHeartbeatRequest> START_HEARTBEAT_REQUEST{
    "StartHeartbeatRequest",
    {
        record::field("api_origin", &StartHeartbeatRequest::api_origin),
        record::field("session_id", &StartHeartbeatRequest::session_id),
        record::field("interval_sec", &StartHeartbeatRequest::interval_sec),
        record::field("blacklist", &StartHeartbeatRequest::blacklist),
    }};

inline const record::Record<StoreExamLaunchRequest> STORE_EXAM_LAUNCH_REQUEST{
    "StoreExamLaunchRequest",
    {
        record::field("token", &StoreExamLaunchRequest::token),
        record::field("hmac_key", &StoreExamLaunchRequest::hmac_key),
    }};

inline const record::Record<SignRequest> SIGN_REQUEST{
    "SignRequest",
    {
        record::field("payload", &SignRequest::payload),
    }};

inline const record::Record<StartAudioRequest> START_AUDIO_REQUEST{
    "StartAudioRequest",
    {
        record::field("secureSessionId", &StartAudioRequest::secureSessionId),
        record::field("chunkSeconds", &StartAudioRequest::chunkSeconds),
        record::field("bitrateKbps", &StartAudioRequest::bitrateKbps),
        record::field("apiOrigin", &StartAudioRequest::apiOrigin),
        record::field("graphqlPath", &StartAudioRequest::graphqlPath),
        record::field("bearer", &StartAudioRequest::bearer),
    }};

inline const record::Record<StartScreenSnapshotsRequest> START_SCREEN_SNAPSHOTS_REQUEST{
    "StartScreenSnapshotsRequest",
    {
        record::field("secureSessionId", &StartScreenSnapshotsRequest::secureSessionId),
        record::field("intervalSeconds", &StartScreenSnapshotsRequest::intervalSeconds),
        record::field("apiOrigin", &StartScreenSnapshotsRequest::apiOrigin),
        record::field("graphqlPath", &StartScreenSnapshotsRequest::graphqlPath),
        record::field("bearer", &StartScreenSnapshotsRequest::bearer),
    }};

inline const record::Record<StartWebcamSnapshotsRequest> START_WEBCAM_SNAPSHOTS_REQUEST{
    "StartWebcamSnapshotsRequest",
    {
        record::field("secureSessionId", &StartWebcamSnapshotsRequest::secureSessionId),
        record::field("intervalSeconds", &StartWebcamSnapshotsRequest::intervalSeconds),
        record::field("burstOnCriticalEvent", &StartWebcamSnapshotsRequest::burstOnCriticalEvent),
        record::field("apiOrigin", &StartWebcamSnapshotsRequest::apiOrigin),
        record::field("graphqlPath", &StartWebcamSnapshotsRequest::graphqlPath),
        record::field("bearer", &StartWebcamSnapshotsRequest::bearer),
    }};

}  // namespace pm::ipc
