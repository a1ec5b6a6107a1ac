// Linux has no settings addresses; the desktop's settings program opens its
// own panels by name.
#include "platform/settings_pane.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "core/thread.h"

extern char** environ;

namespace pm::platform {

std::vector<std::string> settings_pane_command(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::Camera:
      return {"gnome-control-center", "camera"};
    case SettingsPane::Microphone:
      return {"gnome-control-center", "microphone"};
    case SettingsPane::ScreenCapture:
      return {"gnome-control-center", "sharing"};
  }
  return {"gnome-control-center"};
}

Result<void> run_settings_opener(const std::vector<std::string>& command) {
  if (command.empty()) return fail("no settings program");
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ); rc != 0) {
    return fail(std::strerror(rc));
  }
  // Unlike a launcher, the settings program is the settings window itself and
  // runs until the student closes it: it is reaped aside, not waited for.
  auto reaper = spawn("settings-reaper", [pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  if (reaper) reaper->detach();
  return {};
}

}  // namespace pm::platform
