// The catcher of fatal faults (invalid memory access, abort, illegal
// instruction, ...). Its callback runs in a dying process: it must not wait
// for any lock and should not allocate.
#pragma once

#include "core/error.h"

namespace pm::platform {

using CrashCallback = void (*)() noexcept;

// Attaches the catcher for the life of the process. After the callback the
// fault is passed on as not handled, so the process ends as it would have.
Result<void> attach_crash_catcher(CrashCallback callback);

}  // namespace pm::platform
