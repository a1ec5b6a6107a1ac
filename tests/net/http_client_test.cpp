#include <gtest/gtest.h>

#include <chrono>

#include "net/http_client.h"
#include "net/http_multi.h"
#include "net/plain_text.h"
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

// Every request carries a credential: unencrypted, only to this machine.
// Hosts are judged by name as curl reads the address, never by what a name
// resolves to.
TEST(RequestAddress, PlainTextGoesOnlyToThisMachine) {
  const char* allowed[] = {
      "http://127.0.0.1:4455",        "http://localhost:4455/graphql/query", "HTTP://LocalHost",
      "http://127.9.8.7/",            "http://[::1]:4455",                   "http://[::ffff:127.0.0.1]/",
      "https://exam.example",         "https://10.0.0.5:4455/graphql/query", "wss://exam.example",
      "127.0.0.1:4455/graphql/query",
  };
  for (const char* url : allowed) EXPECT_TRUE(net::check_request_address(url)) << url;

  const char* refused[] = {
      "http://10.0.0.5:4455",          "http://exam.example/graphql/query", "http://127.0.0.1.exam.example/",
      "http://localhost.exam.example", "http://[::2]/",                     "http://0.0.0.0:4455",
      "http://user@10.0.0.5/",         "http://exam.example#@127.0.0.1",    "http://exam.example?@127.0.0.1",
      "ws://10.0.0.5",                 "ftp://10.0.0.5/",                   "10.0.0.5:4455/graphql/query",
  };
  for (const char* url : refused) {
    auto r = net::check_request_address(url);
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error().display(), net::PLAIN_TEXT_REFUSED) << url;
  }

  auto broken = net::check_request_address("http://");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().display().starts_with(R"(invalid address "http://": )")) << broken.error().display();
}

// 0.0.0.0 reaches this machine's own servers, but it is no loopback name:
// a request to it is refused before anything is sent, by both clients.
TEST(RequestAddress, ARefusedAddressIsNeverSent) {
  LoopbackHttpServer server({{200, "OK", "{}"}});
  const std::string url = "http://0.0.0.0:" + server.origin().substr(server.origin().rfind(':') + 1) + "/graphql/query";

  auto blocking = net::HttpClient(5s).post_json(url, "{}", {"Authorization: Bearer secret"});
  ASSERT_FALSE(blocking);
  EXPECT_EQ(blocking.error().display(), net::PLAIN_TEXT_REFUSED);
  auto multi = net::send_now({"PUT", url, {"Authorization: Bearer secret"}, "bytes"}, 5s);
  ASSERT_FALSE(multi);
  EXPECT_EQ(multi.error().display(), net::PLAIN_TEXT_REFUSED);
  EXPECT_TRUE(server.requests().empty()) << "a refused request reached the server";

  // The same server through its loopback name is reached.
  ASSERT_TRUE(net::HttpClient(5s).post_json(server.origin() + "/graphql/query", "{}"));
  EXPECT_EQ(server.requests().size(), 1u);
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
