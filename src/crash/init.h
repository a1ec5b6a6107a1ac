// The start of crash reporting, once, from the shell's setup step: the crash
// directory, the native crash catcher and a first upload pass for reports
// left by earlier runs.
#pragma once

#include <string>

namespace pm::crash {

// default_api_origin is the build's API origin, used for reports that name
// none. Never fails towards the caller; problems are logged.
void init(std::string default_api_origin);

}  // namespace pm::crash
