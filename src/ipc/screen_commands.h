// The screen recorder's commands and the main-thread hand-over of its
// capture hooks.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "core/error.h"
#include "evidence/config.h"
#include "ipc/command.h"
#include "ipc/requests.h"
#include "screen_snapshots/recorder.h"
#include "token/store.h"

namespace pm::ipc {

inline constexpr std::chrono::milliseconds MAIN_THREAD_WAIT{2000};

// Runs the task on the main thread and waits for it at most `limit`; the
// caller goes on in every case.
void run_on_main_blocking(std::function<void()> task,
                          std::chrono::milliseconds limit = MAIN_THREAD_WAIT);

// The configuration of a start request; the hooks lift and lower the kiosk
// window's capture shield on the main thread.
Result<evidence::ScreenConfig> screen_config(const StartScreenSnapshotsRequest& req,
                                             token::TokenStore& tokens,
                                             const Result<std::filesystem::path>& data_dir);

Result<void> start_screen_snapshots(const StartScreenSnapshotsRequest& req, token::TokenStore& tokens,
                                    screen_snapshots::Options options = {});
Result<evidence::StopStats> stop_screen_snapshots();
Result<void> screen_trigger_burst(const std::string& reason);

}  // namespace pm::ipc
