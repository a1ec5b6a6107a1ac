// The name of the OpenGL renderer that this desktop gives a new context.
#pragma once

#include <optional>
#include <string>

namespace pm::platform {

// GL_RENDERER of a context on the default display, or none when no context
// can be made (no display, no driver).
std::optional<std::string> gl_renderer();

}  // namespace pm::platform
