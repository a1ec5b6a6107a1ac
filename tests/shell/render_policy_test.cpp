#include "shell/render_policy.h"

#include <gtest/gtest.h>

namespace pm::shell {
namespace {

TEST(RenderPolicy, CompositesOnlyThroughARealGpu) {
  struct Case {
    std::optional<std::string> renderer;
    bool accelerate;
    const char* log_line;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", false,
       "shell: OpenGL renderer \"llvmpipe (LLVM 15.0.6, 256 bits)\" draws in software; webview compositing off"},
      {"softpipe", false, "shell: OpenGL renderer \"softpipe\" draws in software; webview compositing off"},
      {"Software Rasterizer", false,
       "shell: OpenGL renderer \"Software Rasterizer\" draws in software; webview compositing off"},
      {"Mesa DRI swrast", false, "shell: OpenGL renderer \"Mesa DRI swrast\" draws in software; webview compositing off"},
      {"Google SwiftShader", false,
       "shell: OpenGL renderer \"Google SwiftShader\" draws in software; webview compositing off"},
      {"D3D12 (Microsoft Basic Render Driver)", false,
       "shell: OpenGL renderer \"D3D12 (Microsoft Basic Render Driver)\" draws in software; webview compositing off"},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true,
       "shell: OpenGL renderer \"Mesa Intel(R) UHD Graphics 620 (KBL GT2)\" is a GPU; webview hardware acceleration on"},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", true,
       "shell: OpenGL renderer \"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)\" is a GPU; "
       "webview hardware acceleration on"},
      {"virgl (NVIDIA GeForce GTX 1080/PCIe/SSE2)", true,
       "shell: OpenGL renderer \"virgl (NVIDIA GeForce GTX 1080/PCIe/SSE2)\" is a GPU; webview hardware acceleration on"},
      {std::nullopt, false, "shell: no OpenGL renderer available; webview compositing off"},
  };
  for (const auto& c : cases) {
    const RenderChoice choice = choose_render_policy(c.renderer);
    EXPECT_EQ(choice.accelerate, c.accelerate) << c.log_line;
    EXPECT_EQ(choice.log_line, c.log_line);
  }
}

}  // namespace
}  // namespace pm::shell
