// Whether the webview composites its layers through OpenGL. Through a
// software renderer every animated layer repaints the whole window on the
// CPU at full frame rate, so compositing stays off unless a real GPU renders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitSettings WebKitSettings;

namespace pm::shell {

// True for the renderers that draw on the CPU (Mesa's llvmpipe, softpipe and
// swrast, lavapipe, SwiftShader, the basic render driver of a virtual GPU).
bool is_software_renderer(std::string_view renderer);

// The log line and the choice for a probed renderer (none: no context at all).
struct RenderChoice {
  bool accelerate = false;
  std::string log_line;
};
RenderChoice choose_render_policy(const std::optional<std::string>& renderer);

// Starts the view without compositing and probes the renderer on a thread of
// its own (loading a GL driver takes a while); once known, the choice is
// logged and applied to `settings` on the main thread. Main thread only.
void apply_render_policy(WebKitSettings* settings);

}  // namespace pm::shell
