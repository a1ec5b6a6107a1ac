#include "ipc/command.h"

#include <fmt/core.h>

#include "core/panic.h"

namespace pm::ipc {

Result<const Json*> Args::find(std::string_view key) const {
  if (call_.body == Call::Body::Bytes) {
    return std::unexpected(wrap(
        key, Error(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                               call_.command, key))));
  }
  if (call_.args.is_object()) {
    if (auto it = call_.args.find(key); it != call_.args.end()) return &*it;
  }
  return std::unexpected(
      wrap(key, Error(fmt::format("command {} missing required key {}", call_.command, key))));
}

Error Args::wrap(std::string_view key, Error inner) const {
  std::string outer =
      fmt::format("invalid args `{}` for command `{}`: {}", key, call_.command, inner.display());
  return std::move(inner).context(std::move(outer));
}

void CommandTable::add(std::string name, Runs runs, Handler handler) {
  if (commands_.contains(name)) PM_PANIC("command {} is registered twice", name);
  commands_.emplace(std::move(name), Command{runs, std::move(handler)});
}

const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

}  // namespace pm::ipc
