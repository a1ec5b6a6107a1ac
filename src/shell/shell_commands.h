// The shell's own commands on the bridge: application information and the
// window abilities. Which of them the page may call is the capability's
// grant; nothing here runs programs, opens files or reaches remote content.
#pragma once

#include "config/app_config.h"
#include "shell/bridge.h"

namespace pm::shell {

class MainWindow;

void register_shell_commands(Bridge& bridge, MainWindow& window, const config::AppConfig& config);

}  // namespace pm::shell
