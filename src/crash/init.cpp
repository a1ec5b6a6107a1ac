#include "crash/init.h"

#include "core/debug_quote.h"
#include "core/files.h"
#include "core/log.h"
#include "core/log_targets.h"
#include "core/paths.h"
#include "crash/native_marker.h"
#include "crash/state.h"
#include "crash/store.h"
#include "crash/uploader.h"
#include "platform/crash_catcher.h"

namespace pm::crash {

void init(std::string default_api_origin) {
  set_default_api_origin(std::move(default_api_origin));
  if (auto data = app_data_dir(); !data) {
    PM_WARN(targets::CRASH, "crash: cannot resolve app_data_dir: {}", data.error().display());
  } else {
    const auto dir = *data / CRASH_DIR_NAME;
    if (auto made = create_private_dirs(dir); !made) {
      PM_WARN(targets::CRASH, "crash: cannot create {}: {}", debug_quote(dir.string()),
              made.error().display());
    }
    CRASH_DIR.set(dir);
  }

  prepare_native_marker();
  if (auto attached = platform::attach_crash_catcher(&write_native_marker); !attached) {
    PM_WARN(targets::CRASH, "crash: native handler attach failed: {}", attached.error().display());
  } else {
    PM_INFO(targets::CRASH, "crash: native handler installed");
  }

  start_upload_pass();
}

}  // namespace pm::crash
