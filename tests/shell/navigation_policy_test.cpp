#include "shell/navigation_policy.h"

#include <gtest/gtest.h>

#include "config/generated_source.h"

namespace pm {
namespace {

// The build's own policy: the app's pages and the frame hosts (the video
// players) pass the navigation decision; nothing else leaves, whatever the
// way the page asked for it.
TEST(NavigationPolicy, OnlyTheAppAndTheFrameHostsOfTheBuildsPolicy) {
  const shell::NavigationPolicy policy(config::generated_source().content_security_policy);
  const char* allowed[] = {
      "pmapp://localhost/index.html",
      "pmapp://localhost/exam/1?x=1",
      "https://www.youtube.com/embed/abc",
      "https://www.youtube-nocookie.com/embed/abc?start=3",
      "HTTPS://WWW.YOUTUBE.COM/embed/abc",
      "https://player.pellomarin.example/v/1",
  };
  for (const char* uri : allowed) EXPECT_TRUE(policy.allows(uri)) << uri;
  const char* refused[] = {
      "http://127.0.0.1:4455/?stolen=answer",  // the API origin is no page
      "http://127.0.0.1:9/form",
      "https://evil.example/?stolen=answer",
      "http://www.youtube.com/embed/abc",  // not the scheme the policy names
      "https://www.youtube.com:8443/embed/abc",
      "https://www.youtube.com.evil.example/",
      "https://pellomarin.example/",  // "*." names subdomains only
      "https://evilpellomarin.example/",
      "https://user@www.youtube.com/embed/abc",
      "pmapp://localhost.evil.example/",
      "pmapp://localhost",
      "about:blank",
      "data:text/html,<p>hi</p>",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "blob:pmapp://localhost/1234",
      "",
  };
  for (const char* uri : refused) EXPECT_FALSE(policy.allows(uri)) << uri;
}

TEST(NavigationPolicy, ReadsOnlyHostSourcesOfFrameSrc) {
  const shell::NavigationPolicy policy(
      "default-src 'self'; img-src https://img.example; frame-src 'self' https: https://*.cdn.example "
      "https://a.example:8443 https://b.example/path; child-src https://child.example");
  EXPECT_TRUE(policy.allows("https://x.cdn.example/v"));
  EXPECT_TRUE(policy.allows("https://a.b.cdn.example/v"));
  for (const char* uri : {"https://img.example/", "https://any.example/", "https://a.example:8443/",
                          "https://b.example/path", "https://child.example/", "https://cdn.example/"}) {
    EXPECT_FALSE(policy.allows(uri)) << uri;
  }
  EXPECT_FALSE(shell::NavigationPolicy("").allows("https://www.youtube.com/"));
  EXPECT_TRUE(shell::NavigationPolicy("").allows("pmapp://localhost/index.html"));
}

}  // namespace
}  // namespace pm
