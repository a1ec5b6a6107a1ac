#include "shell/render_policy.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/core.h>

#include "core/debug_quote.h"
#include "core/log.h"
#include "core/log_targets.h"
#include "core/thread.h"
#include "platform/gl_renderer.h"
#include "shell/main_loop.h"

namespace pm::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  static constexpr std::array<std::string_view, 7> SOFTWARE = {
      "llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe", "swiftshader",
      "basic render driver"};
  const std::string name = lower(renderer);
  return std::any_of(SOFTWARE.begin(), SOFTWARE.end(),
                     [&](std::string_view s) { return name.find(s) != std::string::npos; });
}

RenderChoice choose_render_policy(const std::optional<std::string>& renderer) {
  if (!renderer) return {false, "shell: no OpenGL renderer available; webview compositing off"};
  if (is_software_renderer(*renderer)) {
    return {false, fmt::format("shell: OpenGL renderer {} draws in software; webview compositing off",
                               debug_quote(*renderer))};
  }
  return {true, fmt::format("shell: OpenGL renderer {} is a GPU; webview hardware acceleration on",
                            debug_quote(*renderer))};
}

void apply_render_policy(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_object_ref(settings);
  auto probe = pm::spawn("gl-probe", [settings] {
    RenderChoice choice = choose_render_policy(platform::gl_renderer());
    post_to_main([settings, choice = std::move(choice)] {
      PM_INFO(targets::SHELL, "{}", choice.log_line);
      if (choice.accelerate) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
      }
      g_object_unref(settings);
    });
  });
  if (!probe) {
    PM_WARN(targets::SHELL, "shell: could not probe the OpenGL renderer ({}); webview compositing off",
            probe.error().chain());
    g_object_unref(settings);
    return;
  }
  // Short-lived; it ends on its own once the probe has answered.
  probe->detach();
}

}  // namespace pm::shell
