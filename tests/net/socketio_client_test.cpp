#include "net/socketio_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/debug_quote.h"
#include "core/panic.h"
#include "crash/logger.h"
#include "net/socketio_packet.h"
#include "net/socketio_peer.h"
#include "net/ws_address.h"
#include "support/event_log.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"
#include "support/ring_has.h"

namespace pm {
namespace {

using nlohmann::json;
using testing::SocketioPeer;
namespace sio = net::socketio;

constexpr const char* NSP = "/secure-exam/student";

TEST(WsAddress, DerivesTheEngineEndpointFromTheOrigin) {
  struct Case {
    const char* origin;
    bool secure;
    const char* host;
    int port;
    const char* host_header;
    const char* target;
  } cases[] = {
      {"http://127.0.0.1:4455", false, "127.0.0.1", 4455, "127.0.0.1:4455", "/socket.io/?EIO=4&transport=websocket"},
      {"https://exam.example/", true, "exam.example", 443, "exam.example", "/socket.io/?EIO=4&transport=websocket"},
      {"http://localhost/custom/path?x=1", false, "localhost", 80, "localhost", "/custom/path?x=1&EIO=4&transport=websocket"},
      {"wss://[::1]:8443", true, "::1", 8443, "[::1]:8443", "/socket.io/?EIO=4&transport=websocket"},
      // Plain text only to this machine.
      {"ws://127.8.9.10:81", false, "127.8.9.10", 81, "127.8.9.10:81", "/socket.io/?EIO=4&transport=websocket"},
      {"http://LocalHost:4455", false, "LocalHost", 4455, "LocalHost:4455", "/socket.io/?EIO=4&transport=websocket"},
      {"http://[::1]:4455", false, "::1", 4455, "[::1]:4455", "/socket.io/?EIO=4&transport=websocket"},
      {"http://[::ffff:127.0.0.1]:1", false, "::ffff:127.0.0.1", 1, "[::ffff:127.0.0.1]:1", "/socket.io/?EIO=4&transport=websocket"},
      {"wss://10.0.0.5", true, "10.0.0.5", 443, "10.0.0.5", "/socket.io/?EIO=4&transport=websocket"},
  };
  for (const auto& c : cases) {
    auto a = net::engine_address(c.origin);
    ASSERT_TRUE(a) << c.origin << ": " << a.error().chain();
    EXPECT_EQ(a->secure, c.secure) << c.origin;
    EXPECT_EQ(a->host, c.host) << c.origin;
    EXPECT_EQ(a->port, c.port) << c.origin;
    EXPECT_EQ(a->host_header, c.host_header) << c.origin;
    EXPECT_EQ(a->target, c.target) << c.origin;
  }
}

TEST(WsAddress, RefusesAddressesItCannotUse) {
  struct Case {
    const char* origin;
    const char* cause;
  } cases[] = {
      {"127.0.0.1:4455", "no scheme"},
      {"ftp://h", "unsupported scheme \"ftp\""},
      {"http://:80", "no host"},
      {"http://exam.example", "the exam token is sent only over an encrypted connection"},
      {"ws://10.0.0.5:4455", "the exam token is sent only over an encrypted connection"},
      {"http://128.0.0.1", "the exam token is sent only over an encrypted connection"},
      {"http://localhost.exam.example", "the exam token is sent only over an encrypted connection"},
      {"http://[::2]", "the exam token is sent only over an encrypted connection"},
      {"http://[::ffff:10.0.0.1]", "the exam token is sent only over an encrypted connection"},
      {"http://h:0", "invalid port \"0\""},
      {"http://h:99999", "invalid port \"99999\""},
      {"http://h:8x", "invalid port \"8x\""},
      {"http://user:pw@h", "credentials in the address"},
      {"http://[::1", "unclosed IPv6 address"},
      {"http://h\r\nX-Injected: 1", "space or control character in the address"},
      {"http://h/path\nX: 1", "space or control character in the address"},
      {"http://h/a b", "space or control character in the address"},
      {"http://h\t:80", "space or control character in the address"},
      {"http://h/\x7f", "space or control character in the address"},
  };
  for (const auto& c : cases) {
    auto a = net::engine_address(c.origin);
    ASSERT_FALSE(a) << c.origin;
    EXPECT_EQ(a.error().chain(), fmt::format("invalid server address {}: {}", debug_quote(c.origin), c.cause));
  }
}

TEST(SocketioPacket, DecodesWhatServersSend) {
  struct Case {
    const char* text;
    sio::PacketType type;
    const char* nsp;
    std::size_t attachments;
    std::optional<std::uint64_t> ack;
    const char* data;  // JSON text, or null for none
  } cases[] = {
      {"0/secure-exam/student,{\"sid\":\"a\"}", sio::PacketType::Connect, NSP, 0, {}, "{\"sid\":\"a\"}"},
      {"4/secure-exam/student,{\"message\":\"no\"}", sio::PacketType::ConnectError, NSP, 0, {}, "{\"message\":\"no\"}"},
      {"2[\"hello\",1]", sio::PacketType::Event, "/", 0, {}, "[\"hello\",1]"},
      {"2/n,17[\"e\"]", sio::PacketType::Event, "/n", 0, 17, "[\"e\"]"},
      {"51-/n,[\"bin\",{\"_placeholder\":true,\"num\":0}]", sio::PacketType::BinaryEvent, "/n", 1, {},
       "[\"bin\",{\"_placeholder\":true,\"num\":0}]"},
      {"1/secure-exam/student,", sio::PacketType::Disconnect, NSP, 0, {}, nullptr},
  };
  for (const auto& c : cases) {
    auto p = sio::decode(c.text);
    ASSERT_TRUE(p) << c.text << ": " << p.error().chain();
    EXPECT_EQ(p->type, c.type) << c.text;
    EXPECT_EQ(p->nsp, c.nsp) << c.text;
    EXPECT_EQ(p->attachments, c.attachments) << c.text;
    EXPECT_EQ(p->ack_id, c.ack) << c.text;
    if (c.data == nullptr) {
      EXPECT_FALSE(p->data) << c.text;
    } else {
      ASSERT_TRUE(p->data) << c.text;
      EXPECT_EQ(*p->data, json::parse(c.data)) << c.text;
    }
  }
}

TEST(SocketioPacket, RefusesMalformedPackets) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  for (const std::string& text : {std::string(), std::string("9"), std::string("5x-[]"), std::string("2[\"e\","),
                                 "2" + deep}) {
    EXPECT_FALSE(sio::decode(text)) << text;
  }
}

TEST(SocketioPacket, EncodesJoinLeaveAndEvents) {
  EXPECT_EQ(sio::encode({sio::PacketType::Connect, NSP, 0, {}, json{{"token", "t"}}}),
            "40/secure-exam/student,{\"token\":\"t\"}");
  EXPECT_EQ(sio::encode({sio::PacketType::Connect, "/", 0, {}, {}}), "40");
  EXPECT_EQ(sio::encode({sio::PacketType::Disconnect, NSP}), "41/secure-exam/student,");
  EXPECT_EQ(sio::encode({sio::PacketType::Event, NSP, 0, {}, json::array({"heartbeat", {{"a", 1}}})}),
            "42/secure-exam/student,[\"heartbeat\",{\"a\":1}]");
}

TEST(SocketioPacket, ReadsThePingTimingOfTheOpenPacket) {
  auto info = sio::decode_open(R"({"sid":"x","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1e6})");
  ASSERT_TRUE(info) << info.error().chain();
  EXPECT_EQ(info->ping_interval_ms, 25000u);
  EXPECT_EQ(info->ping_timeout_ms, 20000u);
  EXPECT_FALSE(sio::decode_open(R"({"sid":"x"})"));
  EXPECT_FALSE(sio::decode_open("not json"));
}

// What the client's handlers received, in order.
class Received : public testing::EventLog<sio::EventData> {
 public:
  sio::Handler record_as(std::string event) {
    return [this, event](const sio::EventData& data) { record(event, data); };
  }
};

class SocketioClientTest : public ::testing::Test {
 protected:
  void start_peer(std::vector<std::string> args = {}) {
    auto p = SocketioPeer::start(std::move(args));
    ASSERT_TRUE(p) << p.error().chain();
    peer = std::move(*p);
  }

  // replaced: handlers used in place of the recording ones.
  std::unique_ptr<sio::Client> make_client(std::string token = "good", std::map<std::string, sio::Handler> replaced = {}) {
    sio::Options o;
    o.origin = peer->origin();
    o.nsp = NSP;
    o.auth = {{"token", token}};
    o.timing.reconnect_min = std::chrono::milliseconds(20);
    o.timing.reconnect_max = std::chrono::milliseconds(100);
    for (const char* e : {"connect", "connect_error", "terminated", "bin"}) o.handlers[e] = received.record_as(e);
    for (auto& [e, h] : replaced) o.handlers[e] = std::move(h);
    auto c = sio::Client::create(std::move(o));
    EXPECT_TRUE(c) << c.error().chain();
    return c ? std::move(*c) : nullptr;
  }

  Received received;
  std::unique_ptr<SocketioPeer> peer;
};

TEST_F(SocketioClientTest, JoinsWithAuthAndCarriesEventsBothWays) {
  start_peer();
  auto client = make_client();
  ASSERT_TRUE(client->connect());
  ASSERT_TRUE(received.wait("connect"));
  auto joined = peer->wait_for(SocketioPeer::ev("connection"));
  ASSERT_TRUE(joined);
  EXPECT_EQ((*joined)["auth"], json({{"token", "good"}}));

  ASSERT_TRUE(client->emit("heartbeat", {json{{"ts", 5}}, "two"}));
  auto got = peer->wait_for(SocketioPeer::event("heartbeat"));
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["args"], json::array({json{{"ts", 5}}, "two"}));

  ASSERT_TRUE(peer->command({{"cmd", "emit"}, {"event", "terminated"}, {"args", {{{"reason", "r"}}}}}));
  auto terminated = received.wait("terminated");
  ASSERT_TRUE(terminated);
  EXPECT_FALSE(terminated->binary);
  EXPECT_EQ(terminated->args, std::vector<json>{json({{"reason", "r"}})});

  ASSERT_TRUE(peer->command({{"cmd", "emit-binary"}, {"event", "bin"}}));
  auto bin = received.wait("bin");
  ASSERT_TRUE(bin);
  EXPECT_TRUE(bin->binary);

  ASSERT_TRUE(client->disconnect());
  auto left = peer->wait_for(SocketioPeer::ev("disconnect"));
  ASSERT_TRUE(left);
  EXPECT_EQ((*left)["reason"], "client namespace disconnect");
  EXPECT_FALSE(client->emit("heartbeat", {}));
}

TEST_F(SocketioClientTest, AThrowingHandlerIsReportedAndTheClientGoesOn) {
  crash::init_logging();
  std::mutex panics_mutex;
  std::vector<std::string> panics;
  auto previous_hook = take_panic_hook();
  set_panic_hook([&](const PanicInfo& info) {
    std::lock_guard l(panics_mutex);
    panics.push_back(info.message);
  });
  struct Restore {
    PanicHook hook;
    ~Restore() { set_panic_hook(std::move(hook)); }
  } restore{std::move(previous_hook)};

  start_peer();
  std::atomic<bool> thrown{false};
  auto record = received.record_as("terminated");
  auto client = make_client("good", {{"terminated", [&](const sio::EventData& data) {
                                        if (!thrown.exchange(true)) throw std::runtime_error("handler broke");
                                        record(data);
                                      }}});
  ASSERT_TRUE(client->connect());
  ASSERT_TRUE(received.wait("connect"));
  ASSERT_TRUE(peer->command({{"cmd", "emit"}, {"event", "terminated"}, {"args", {1}}}));
  ASSERT_TRUE(peer->command({{"cmd", "emit"}, {"event", "terminated"}, {"args", {2}}}));
  auto later = received.wait("terminated");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->args, std::vector<json>{2});
  {
    std::lock_guard l(panics_mutex);
    EXPECT_EQ(panics, std::vector<std::string>{"handler broke"});
  }
  EXPECT_TRUE(testing::ring_has("socket.io: the handler of \"terminated\" failed: handler broke"));
  ASSERT_TRUE(client->emit("after", {}));
  ASSERT_TRUE(peer->wait_for(SocketioPeer::event("after")));
  EXPECT_TRUE(client->disconnect());
}

// Two callers closing at once: the second waits for the first's closing
// handshake, and neither loses its answer.
TEST_F(SocketioClientTest, ConcurrentDisconnectsBothReturn) {
  start_peer();
  auto client = make_client();
  ASSERT_TRUE(client->connect());
  ASSERT_TRUE(received.wait("connect"));
  Result<void> first, second;
  std::thread other([&] { first = client->disconnect(); });
  second = client->disconnect();
  other.join();
  EXPECT_TRUE(first) << first.error().chain();
  EXPECT_TRUE(second) << second.error().chain();
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("disconnect")));
}

TEST_F(SocketioClientTest, RefusedJoinArrivesAsConnectError) {
  start_peer();
  ASSERT_TRUE(peer->command({{"cmd", "refuse"}, {"message", "session already ended"}}));
  auto client = make_client();
  ASSERT_TRUE(client->connect());
  auto error = received.wait("connect_error");
  ASSERT_TRUE(error);
  ASSERT_EQ(error->args.size(), 1u);
  EXPECT_EQ(error->args[0]["message"], "session already ended");
  auto sent = client->emit("heartbeat", {});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().display(), "not connected: the server has not accepted the namespace join");
  EXPECT_EQ(received.count("connect"), 0u);
}

// A refused join leaves nothing waiting on the open engine connection: the
// client drops it and joins again on a new one, so it gets in once the
// server accepts joins again.
TEST_F(SocketioClientTest, ARefusedJoinIsTriedAgain) {
  start_peer();
  ASSERT_TRUE(peer->command({{"cmd", "refuse"}, {"message", "not yet"}}));
  auto client = make_client();
  ASSERT_TRUE(client->connect());
  ASSERT_TRUE(received.wait("connect_error"));
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("refused"), 2)) << "the refused join was never sent again";
  ASSERT_TRUE(peer->command({{"cmd", "accept"}}));
  ASSERT_TRUE(received.wait("connect"));
  ASSERT_TRUE(client->emit("after", {}));
  ASSERT_TRUE(peer->wait_for(SocketioPeer::event("after")));
  EXPECT_TRUE(client->disconnect());
}

TEST_F(SocketioClientTest, WrongTokenIsRefused) {
  start_peer();
  auto client = make_client("bad");
  ASSERT_TRUE(client->connect());
  auto error = received.wait("connect_error");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->args.at(0)["message"], "invalid token");
  auto refused = peer->wait_for(SocketioPeer::ev("refused"));
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["auth"], json({{"token", "bad"}}));
}

TEST_F(SocketioClientTest, WritesNoEventBeforeTheJoinIsAccepted) {
  start_peer();
  ASSERT_TRUE(peer->command({{"cmd", "hold"}}));
  auto client = make_client();
  ASSERT_TRUE(client->connect());
  // The join has reached the server, which has not answered it yet.
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("packet")));
  EXPECT_FALSE(client->emit("early", {1}));
  ASSERT_TRUE(peer->command({{"cmd", "release"}}));
  ASSERT_TRUE(received.wait("connect"));
  ASSERT_TRUE(client->emit("late", {2}));
  ASSERT_TRUE(peer->wait_for(SocketioPeer::event("late")));

  std::vector<std::string> packets;
  for (const auto& r : peer->records()) {
    if (r["ev"] == "packet") packets.push_back(r["data"]);
  }
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0], "0/secure-exam/student,{\"token\":\"good\"}");
  EXPECT_EQ(packets[1], "2/secure-exam/student,[\"late\",2]");
}

TEST_F(SocketioClientTest, AnswersEveryPing) {
  // The server drops a client that leaves a ping unanswered for 300 ms.
  start_peer({"--ping-interval", "30", "--ping-timeout", "300"});
  auto client = make_client();
  ASSERT_TRUE(client->connect());
  ASSERT_TRUE(received.wait("connect"));
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("pong"), 10));
  ASSERT_TRUE(client->emit("still-here", {}));
  ASSERT_TRUE(peer->wait_for(SocketioPeer::event("still-here")));
  EXPECT_EQ(received.count("connect"), 1u);
  for (const auto& r : peer->records()) EXPECT_NE(r["ev"], "disconnect") << r.dump();
}

TEST_F(SocketioClientTest, ReconnectsAfterTheServerDisconnects) {
  start_peer();
  auto client = make_client();
  ASSERT_TRUE(client->connect());
  ASSERT_TRUE(received.wait("connect"));
  ASSERT_TRUE(peer->command({{"cmd", "disconnect"}}));
  ASSERT_TRUE(received.wait("connect", 2));
  auto second = peer->wait_for(SocketioPeer::ev("connection"), 2);
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)["auth"], json({{"token", "good"}}));
  ASSERT_TRUE(client->emit("after", {}));
  ASSERT_TRUE(peer->wait_for(SocketioPeer::event("after")));
}

TEST_F(SocketioClientTest, ReconnectsWhenTheServerFallsSilent) {
  start_peer({"--ping-interval", "50", "--ping-timeout", "100"});
  auto client = make_client();
  ASSERT_TRUE(client->connect());
  ASSERT_TRUE(received.wait("connect"));
  ASSERT_TRUE(peer->command({{"cmd", "silence"}}));
  ASSERT_TRUE(received.wait("connect", 2));
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("connection"), 2));
}

TEST_F(SocketioClientTest, KeepsTryingWhileTheServerRefusesAfterALoss) {
  start_peer();
  auto client = make_client();
  ASSERT_TRUE(client->connect());
  ASSERT_TRUE(received.wait("connect"));
  ASSERT_TRUE(peer->command({{"cmd", "refuse"}, {"message", "session already ended"}}));
  ASSERT_TRUE(peer->command({{"cmd", "disconnect"}}));
  auto error = received.wait("connect_error");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->args.at(0)["message"], "session already ended");
}

TEST(SocketioClient, FirstConnectionFailureIsReportedAndRetried) {
  // A port that was free a moment ago: nothing listens on it.
  const auto port = testing::closed_loopback_port();
  Received received;
  sio::Options o;
  o.origin = "http://127.0.0.1:" + std::to_string(port);
  o.nsp = NSP;
  o.auth = {{"token", "good"}};
  o.timing.reconnect_min = std::chrono::milliseconds(20);
  o.timing.reconnect_max = std::chrono::milliseconds(100);
  o.handlers["connect"] = received.record_as("connect");
  auto client = sio::Client::create(std::move(o));
  ASSERT_TRUE(client);
  auto r = (*client)->connect();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "connecting to the socket.io server");
  EXPECT_NE(r.error().chain().find("connecting to 127.0.0.1:"), std::string::npos) << r.error().chain();

  // The server comes up later: the client gets there by itself.
  auto peer = SocketioPeer::start({"--port", std::to_string(port)});
  ASSERT_TRUE(peer) << peer.error().chain();
  ASSERT_TRUE(received.wait("connect"));
  ASSERT_TRUE((*peer)->wait_for(SocketioPeer::ev("connection")));
  ASSERT_TRUE((*client)->emit("after", {}));
  ASSERT_TRUE((*peer)->wait_for(SocketioPeer::event("after")));
  EXPECT_TRUE((*client)->disconnect());
}

// Over wss the server's certificate is verified: one no trusted authority
// signed is refused before anything, the token included, is sent.
TEST(SocketioClient, RefusesAnUnverifiedCertificate) {
  testing::TempDir dir;
  const auto cert = (dir.path() / "cert.pem").string();
  const auto key = (dir.path() / "key.pem").string();
  const std::string make_cert = fmt::format(
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
      "-keyout {} -out {} 2>/dev/null",
      key, cert);
  ASSERT_EQ(std::system(make_cert.c_str()), 0);
  auto peer = SocketioPeer::start({"--tls-cert", cert, "--tls-key", key});
  ASSERT_TRUE(peer) << peer.error().chain();
  sio::Options o;
  o.origin = "https://127.0.0.1:" + (*peer)->origin().substr((*peer)->origin().rfind(':') + 1);
  o.nsp = NSP;
  o.auth = {{"token", "good"}};
  auto client = sio::Client::create(std::move(o));
  ASSERT_TRUE(client);
  auto r = (*client)->connect();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().chain().find("certificate verify failed"), std::string::npos) << r.error().chain();
  EXPECT_TRUE((*client)->disconnect());
  for (const auto& rec : (*peer)->records()) EXPECT_NE(rec["ev"], "packet") << rec.dump();
}

TEST(SocketioClient, RefusesABadOriginOrNamespace) {
  sio::Options bad_origin;
  bad_origin.origin = "nowhere";
  EXPECT_FALSE(sio::Client::create(std::move(bad_origin)));
  sio::Options bad_nsp;
  bad_nsp.origin = "http://127.0.0.1:1";
  bad_nsp.nsp = "student";
  EXPECT_FALSE(sio::Client::create(std::move(bad_nsp)));
}

}  // namespace
}  // namespace pm
