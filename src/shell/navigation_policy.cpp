#include "shell/navigation_policy.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "shell/asset_scheme.h"

namespace pm::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const auto end = text.find_first_of(" \t", start);
    out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    at = end == std::string_view::npos ? text.size() : end;
  }
  return out;
}

struct Address {
  std::string scheme;
  std::string host;
  int port = -1;  // -1: the scheme's own
  bool has_path = false;
};

std::optional<Address> split(std::string_view uri) {
  gchar* scheme = nullptr;
  gchar* host = nullptr;
  gchar* path = nullptr;
  gchar* userinfo = nullptr;
  gint port = -1;
  const std::string text(uri);
  const bool ok = g_uri_split(text.c_str(), G_URI_FLAGS_NONE, &scheme, &userinfo, &host, &port, &path, nullptr,
                              nullptr, nullptr);
  std::optional<Address> out;
  if (ok && scheme != nullptr && host != nullptr && userinfo == nullptr) {
    out = Address{lower(scheme), lower(host), port, path != nullptr && path[0] != '\0' && std::string_view(path) != "/"};
  }
  g_free(scheme);
  g_free(host);
  g_free(path);
  g_free(userinfo);
  return out;
}

}  // namespace

NavigationPolicy::NavigationPolicy(std::string_view csp) {
  std::size_t at = 0;
  while (at <= csp.size()) {
    const auto end = std::min(csp.find(';', at), csp.size());
    const auto tokens = words(csp.substr(at, end - at));
    at = end + 1;
    if (tokens.empty() || lower(tokens.front()) != "frame-src") continue;
    for (auto it = tokens.begin() + 1; it != tokens.end(); ++it) {
      // Host sources only; a keyword or a bare scheme adds nothing.
      auto address = split(*it);
      if (!address || address->port != -1 || address->has_path) continue;
      Source source{address->scheme, address->host, false};
      if (source.host.starts_with("*.")) {
        source.host.erase(0, 2);
        source.subdomains = true;
      }
      frame_sources_.push_back(std::move(source));
    }
    break;  // the first such directive is the one in force
  }
}

bool NavigationPolicy::allows(std::string_view uri) const {
  if (uri.starts_with(std::string(APP_ORIGIN) + "/")) return true;
  const auto address = split(uri);
  if (!address || address->port != -1) return false;
  return std::ranges::any_of(frame_sources_, [&](const Source& s) {
    if (s.scheme != address->scheme) return false;
    if (!s.subdomains) return address->host == s.host;
    return address->host.size() > s.host.size() + 1 && address->host.ends_with("." + s.host);
  });
}

}  // namespace pm::shell
