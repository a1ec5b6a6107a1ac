#include <gtest/gtest.h>

#include <chrono>

#include "net/http_client.h"
#include "support/loopback_http_server.h"

namespace pm {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using testing::ScriptedResponse;

TEST(HttpClient, PostsJsonAndReturnsStatusAndBody) {
  LoopbackHttpServer server({{201, "Created", R"({"ok":true})"}});
  const net::HttpClient client(5s);
  auto r = client.post_json(server.origin() + "/graphql/query", R"({"a":1})",
                            {"Authorization: Bearer t"});
  ASSERT_TRUE(r) << r.error().chain();
  EXPECT_EQ(r->status, 201);
  EXPECT_TRUE(r->success());
  EXPECT_EQ(r->body, R"({"ok":true})");
  const auto got = server.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].target, "/graphql/query");
  EXPECT_EQ(got[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(got[0].headers.at("authorization"), "Bearer t");
  EXPECT_EQ(got[0].body, R"({"a":1})");
}

TEST(HttpClient, PutsRawBytesWithTheirContentType) {
  LoopbackHttpServer server({{200, "OK", ""}});
  const net::HttpClient client(5s);
  const std::string bytes("\xff\xd8\x00\x01jpeg", 8);
  auto r = client.put(server.origin() + "/upload/1", "image/jpeg", bytes);
  ASSERT_TRUE(r) << r.error().chain();
  const auto got = server.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "PUT");
  EXPECT_EQ(got[0].headers.at("content-type"), "image/jpeg");
  EXPECT_EQ(got[0].body, bytes);
  EXPECT_EQ(got[0].headers.count("authorization"), 0u);
}

TEST(HttpClient, ErrorStatusIsAnAnswerNotAFailure) {
  LoopbackHttpServer server({{502, "Bad Gateway", "upstream"}});
  const net::HttpClient client(5s);
  auto r = client.post_json(server.origin() + "/x", "{}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 502);
  EXPECT_FALSE(r->success());
  EXPECT_EQ(r->body, "upstream");
}

TEST(HttpClient, TransportFailuresAreErrors) {
  const auto refused = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/x";
  auto r = net::HttpClient(5s).post_json(refused, "{}");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().display().find("error sending request to " + refused), std::string::npos)
      << r.error().display();

  LoopbackHttpServer silent({ScriptedResponse{.hold = true}});
  auto slow = net::HttpClient(300ms).post_json(silent.origin() + "/x", "{}");
  ASSERT_FALSE(slow);
  EXPECT_NE(slow.error().display().find("timed out"), std::string::npos) << slow.error().display();

  auto bad_scheme = net::HttpClient(5s).post_json("file:///etc/passwd", "{}");
  EXPECT_FALSE(bad_scheme);
}

TEST(HttpClient, StatusTexts) {
  struct Case { long status; const char* text; };
  const Case cases[] = {{103, "103 Early Hints"},
                        {200, "200 OK"},
                        {226, "226 IM Used"},
                        {404, "404 Not Found"},
                        {413, "413 Content Too Large"},
                        {418, "418 (Unused)"},
                        {421, "421 Misdirected Request"},
                        {422, "422 Unprocessable Content"},
                        {425, "425 Too Early"},
                        {451, "451 Unavailable For Legal Reasons"},
                        {500, "500 Internal Server Error"},
                        {502, "502 Bad Gateway"},
                        {507, "507 Insufficient Storage"},
                        {508, "508 Loop Detected"},
                        {511, "511 Network Authentication Required"},
                        {419, "419"},
                        {599, "599"}};
  for (const auto& c : cases) EXPECT_EQ(net::status_text(c.status), c.text);
}

}  // namespace
}  // namespace pm
