#include "crash/filing.h"

#include "core/log.h"
#include "core/log_targets.h"

namespace pm::crash {

// The crash directory is set up by crash reporting's start, which this build
// does not run yet, so every report meets the no-directory case.
void report_panic(const std::string&, const std::optional<std::string>&,
                  const std::optional<std::string>&) {
  PM_WARN(targets::CRASH, "crash: no crash dir set; dropping {} report", PANIC_KIND);
}

}  // namespace pm::crash
