#include "platform/gl_renderer.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace pm::platform {

// EGL on the default display is what the webview's compositor renders with.
std::optional<std::string> gl_renderer() {
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY) return std::nullopt;
  if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return std::nullopt;
  std::optional<std::string> renderer;
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE,
                                   EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE &&
      eglChooseConfig(display, config_attribs, &config, 1, &count) == EGL_TRUE && count == 1) {
    const EGLint context_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLint surface_attribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attribs);
    EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attribs);
    if (context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE &&
        eglMakeCurrent(display, surface, surface, context) == EGL_TRUE) {
      if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = name;
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  }
  eglTerminate(display);
  return renderer;
}

}  // namespace pm::platform
