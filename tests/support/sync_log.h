// Every fsync this test process makes passes through here on its way to the
// system's own, so that a test can tell which files reached the disk, and by
// when: the log holds each flushed file's path and size at the flush.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pm::testing {

struct SyncedFile {
  std::filesystem::path path;
  std::uintmax_t size = 0;
};

// Notes a flush of the descriptor (the fsync in sync_log.cpp calls it).
void note_sync(int fd);
// The files flushed since the last call, in the order of their flushes.
std::vector<SyncedFile> take_synced_files();

}  // namespace pm::testing
