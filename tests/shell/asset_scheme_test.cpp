#include <gtest/gtest.h>

#include "shell/asset_scheme.h"
#include "support/asset_fixture.h"

namespace pm {
namespace {

const char* POLICY = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'";

testing::AssetFixture site() {
  return testing::AssetFixture(
      {{"/index.html", "<html>entry</html>"},
       {"/assets/index-AbC.css", "body{}"},
       {"/assets/index-AbC.js", "console.log(1)"},
       {"/assets/KaTeX_Main-Regular-B22Nviop.woff2", std::string("wOF2\0\x01\xff", 7)},
       {"/docs/guide.html", "<p>guide</p>"},
       {"/help/index.html", "<p>help</p>"},
       {"/caf\xc3\xa9.txt", "accent"}},
      {"'sha256-global'"}, {{"/index.html", {"'sha256-page'"}}});
}

TEST(AssetScheme, ServingRulesAndFallbacks) {
  auto fx = site();
  struct Case {
    const char* request;
    const char* served;
    const char* type;
  };
  const Case cases[] = {
      {"", "/index.html", "text/html; charset=utf-8"},
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"/exam/42", "/index.html", "text/html; charset=utf-8"},
      {"/verify/7/", "/index.html", "text/html; charset=utf-8"},
      {"/assets/index-AbC.css/", "/assets/index-AbC.css", "text/css; charset=utf-8"},
      {"/assets/index-AbC.js", "/assets/index-AbC.js", "text/javascript; charset=utf-8"},
      {"/assets/KaTeX_Main-Regular-B22Nviop.woff2", "/assets/KaTeX_Main-Regular-B22Nviop.woff2", "font/woff2"},
      {"/docs/guide", "/docs/guide.html", "text/html; charset=utf-8"},
      {"/help", "/help/index.html", "text/html; charset=utf-8"},
      {"/caf%C3%A9.txt", "/caf\xc3\xa9.txt", "text/plain; charset=utf-8"},
      {"/assets/../index.html", "/index.html", "text/html; charset=utf-8"},
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html", "text/html; charset=utf-8"},
      {"/bad%ZZescape", "/index.html", "text/html; charset=utf-8"},
      {"/%FF%FE", "/index.html", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    auto served = shell::serve_asset(fx.provider(), c.request, POLICY);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.served) << c.request;
    EXPECT_EQ(served->content_type, c.type) << c.request;
  }
  auto font = shell::serve_asset(fx.provider(), "/assets/KaTeX_Main-Regular-B22Nviop.woff2", POLICY);
  EXPECT_EQ(font->body, std::string("wOF2\0\x01\xff", 7));
}

TEST(AssetScheme, PolicyHeaderOnlyOnHtmlWithTheHashesAdded) {
  auto fx = site();
  auto html = shell::serve_asset(fx.provider(), "/", POLICY);
  ASSERT_TRUE(html->content_security_policy);
  EXPECT_EQ(*html->content_security_policy,
            "default-src 'self'; script-src 'self' 'sha256-global' 'sha256-page'; style-src 'self' "
            "'unsafe-inline'");
  auto other_page = shell::serve_asset(fx.provider(), "/docs/guide", POLICY);
  EXPECT_EQ(*other_page->content_security_policy,
            "default-src 'self'; script-src 'self' 'sha256-global'; style-src 'self' 'unsafe-inline'");
  EXPECT_FALSE(shell::serve_asset(fx.provider(), "/assets/index-AbC.js", POLICY)->content_security_policy);
  EXPECT_EQ(shell::policy_with_script_hashes(POLICY, {}), POLICY);
}

TEST(AssetScheme, CorruptStreamCountsAsMissing) {
  testing::AssetFixture mixed({{"/index.html", "<html>ok</html>"}, {"/a.css", "plain, not brotli"}}, {}, {},
                              {"/a.css"});
  EXPECT_FALSE(mixed.provider().get("/a.css"));
  auto served = shell::serve_asset(mixed.provider(), "/a.css", POLICY);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->path, "/index.html");

  testing::AssetFixture broken({{"/index.html", "<html>gone</html>"}}, {}, {}, {"/index.html"});
  EXPECT_FALSE(shell::serve_asset(broken.provider(), "/", POLICY));
}

TEST(AssetScheme, RequestPathAndDecoding) {
  EXPECT_EQ(shell::request_path_of("pmapp://localhost/a/b?x=1#frag"), "/a/b");
  EXPECT_EQ(shell::request_path_of("pmapp://localhost"), "");
  EXPECT_EQ(shell::percent_decode("a%20b%2"), "a b%2");
  EXPECT_EQ(shell::percent_decode("%C3%28"), "\xEF\xBF\xBD(");
  EXPECT_EQ(shell::percent_decode("%ED%A0%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace pm
