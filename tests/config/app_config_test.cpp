#include <gtest/gtest.h>

#include "config/app_config.h"
#include "support/asset_fixture.h"

namespace pm {
namespace {

TEST(Version, ParsesOnlyPlainSemanticVersions) {
  auto v = config::parse_version("0.1.20");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 1u);
  EXPECT_EQ(v->patch, 20u);
  for (const char* bad : {"", "1", "1.2", "1.2.x", "1.2.3.4", "v1.2.3", "1..3"}) {
    EXPECT_FALSE(config::parse_version(bad)) << bad;
  }
}

TEST(AppConfig, MaterialisesTheGeneratedSource) {
  const std::string blob = "PNGDATA";
  const config::GeneratedSource source{
      .app_json = R"({"productName":"PelloMarin Proctored CBT","version":"0.1.20",
        "identifier":"com.pellomarin.secureclient","description":"d","packageName":"p","authors":[],
        "devUrl":"http://localhost:1420","apiOrigin":"http://127.0.0.1:4455",
        "windows":[{"label":"main","url":"index.html","title":"T","width":1280,"height":800,
                    "minWidth":1024,"minHeight":700}],
        "updater":{"endpoints":["https://u.example/secure-client/{{target}}/{{arch}}/{{current_version}}"],
                   "pubkey":"KEY"}})",
      .content_security_policy = "default-src 'self'",
      .grants_json = R"({"plugin:event|listen":{"windows":["main"],"local":true}})",
      .known_shell_commands_json = R"(["plugin:event|listen"])",
      .global_script_hashes_json = "[]",
      .page_script_hashes_json = R"({"/index.html":[]})",
      .assets = {},
      .blob = reinterpret_cast<const unsigned char*>(blob.data()),
      .window_icon_offset = 0,
      .window_icon_size = static_cast<std::uint32_t>(blob.size()),
  };
  auto c = config::materialise(source);
  ASSERT_TRUE(c) << c.error().chain();
  EXPECT_EQ(c->version.text, "0.1.20");
  ASSERT_EQ(c->windows.size(), 1u);
  EXPECT_EQ(c->windows[0].label, "main");
  EXPECT_EQ(c->windows[0].min_width, 1024);
  EXPECT_EQ(c->window_icon_png, "PNGDATA");
  EXPECT_EQ(c->grants.at("plugin:event|listen").windows, std::vector<std::string>{"main"});

  auto broken = source;
  broken.app_json = R"({"productName":"x"})";
  auto e = config::materialise(broken);
  ASSERT_FALSE(e);
  EXPECT_TRUE(e.error().display().starts_with("application configuration: ")) << e.error().display();
}

}  // namespace
}  // namespace pm
