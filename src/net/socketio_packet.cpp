#include "net/socketio_packet.h"

#include <charconv>

namespace pm::net::socketio {

namespace {

// A server is outside input: a hostile one must not exhaust the stack.
constexpr int MAX_DEPTH = 128;

struct TooDeep {};

Result<nlohmann::json> parse_json(std::string_view text) {
  try {
    auto value = nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (depth > MAX_DEPTH) throw TooDeep{};
      return true;
    });
    return value;
  } catch (const TooDeep&) {
    return failf("payload nested deeper than {} levels", MAX_DEPTH);
  } catch (const nlohmann::json::exception& e) {
    return failf("payload is not JSON: {}", e.what());
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string encode(const Packet& packet) {
  std::string out(1, static_cast<char>(EngineType::Message));
  out += static_cast<char>(packet.type);
  if (packet.type == PacketType::BinaryEvent || packet.type == PacketType::BinaryAck) {
    out += std::to_string(packet.attachments) + "-";
  }
  if (packet.nsp != "/") out += packet.nsp + ",";
  if (packet.ack_id) out += std::to_string(*packet.ack_id);
  if (packet.data) out += packet.data->dump();
  return out;
}

Result<Packet> decode(std::string_view text) {
  if (text.empty()) return fail("empty socket.io packet");
  Packet p;
  const char type = text.front();
  if (type < '0' || type > '6') return failf("unknown socket.io packet type {}", type);
  p.type = static_cast<PacketType>(type);
  std::string_view rest = text.substr(1);

  if (p.type == PacketType::BinaryEvent || p.type == PacketType::BinaryAck) {
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos) return fail("binary packet without an attachment count");
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, p.attachments);
    if (ec != std::errc() || end != rest.data() + dash) return fail("bad attachment count");
    rest = rest.substr(dash + 1);
  }
  if (rest.starts_with('/')) {
    const auto comma = rest.find(',');
    p.nsp = std::string(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  std::size_t digits = 0;
  while (digits < rest.size() && is_digit(rest[digits])) ++digits;
  if (digits > 0) {
    std::uint64_t id = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + digits, id);
    if (ec != std::errc()) return fail("bad acknowledgement id");
    p.ack_id = id;
    rest = rest.substr(digits);
  }
  if (!rest.empty()) {
    auto data = parse_json(rest);
    if (!data) return std::unexpected(std::move(data.error()));
    p.data = std::move(*data);
  }
  return p;
}

Result<OpenInfo> decode_open(std::string_view text) {
  auto data = parse_json(text);
  if (!data) return std::unexpected(std::move(data.error()).context("bad open packet"));
  const auto number = [&](const char* key) -> std::optional<std::uint64_t> {
    if (!data->is_object()) return std::nullopt;
    const auto it = data->find(key);
    if (it == data->end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
  };
  const auto interval = number("pingInterval");
  const auto timeout = number("pingTimeout");
  if (!interval || !timeout) return fail("open packet without ping timing");
  return OpenInfo{*interval, *timeout};
}

}  // namespace pm::net::socketio
