#include "shell/asset_scheme.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/main_loop.h"

namespace pm::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitize_utf8(std::string_view in) {
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    bool ok = len != 0 && i + len <= in.size();
    for (size_t k = 1; ok && k < len; ++k) {
      ok = (static_cast<unsigned char>(in[i + k]) & 0xc0) == 0x80;
    }
    if (ok && len > 1) {
      uint32_t cp = c & (0xff >> (len + 1));
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3f);
      const uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= min[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
    }
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string request_path_of(std::string_view uri) {
  auto scheme_end = uri.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? uri : uri.substr(scheme_end + 3);
  auto slash = rest.find('/');
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));
  return std::string(path);
}

std::string percent_decode(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    raw += text[i];
  }
  return sanitize_utf8(raw);
}

std::string policy_with_script_hashes(std::string_view policy,
                                      const std::vector<std::string>& hashes) {
  if (hashes.empty()) return std::string(policy);
  std::string out;
  std::string_view rest = policy;
  bool found = false;
  while (!rest.empty()) {
    const auto sep = rest.find("; ");
    std::string_view directive = rest.substr(0, sep);
    rest = sep == std::string_view::npos ? std::string_view{} : rest.substr(sep + 2);
    if (!out.empty()) out += "; ";
    out += directive;
    if (directive.starts_with("script-src ") || directive == "script-src") {
      found = true;
      for (const auto& h : hashes) out += " " + h;
    }
  }
  if (!found) {
    out += "; script-src";
    for (const auto& h : hashes) out += " " + h;
  }
  return out;
}

std::string content_type_for(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  struct Row { std::string_view ext, type; };
  static constexpr Row rows[] = {
      {"html", "text/html; charset=utf-8"}, {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
      {"json", "application/json"}, {"png", "image/png"}, {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"svg", "image/svg+xml"},
      {"webp", "image/webp"}, {"ico", "image/x-icon"}, {"woff", "font/woff"},
      {"woff2", "font/woff2"}, {"ttf", "font/ttf"}, {"otf", "font/otf"},
      {"wasm", "application/wasm"}, {"txt", "text/plain; charset=utf-8"},
      {"mp3", "audio/mpeg"}, {"mp4", "video/mp4"}, {"webm", "video/webm"},
  };
  for (const auto& r : rows) {
    if (r.ext == ext) return std::string(r.type);
  }
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const config::AssetProvider& assets,
                                       std::string_view request_path, std::string_view policy) {
  std::string_view p = request_path;
  if (p.ends_with('/')) p.remove_suffix(1);
  std::string path = percent_decode(p);
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";

  const std::string base = "/" + path;
  for (const std::string& candidate :
       {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
    auto body = assets.get(candidate);
    if (!body) continue;
    ServedAsset served{candidate, std::move(*body), content_type_for(candidate), std::nullopt};
    if (candidate.ends_with(".html")) {
      served.content_security_policy =
          policy_with_script_hashes(policy, assets.script_hashes(candidate));
    }
    return served;
  }
  return std::nullopt;
}

namespace {

struct SchemeState {
  const config::AssetProvider* assets;
  std::string policy;
};

void finish_with(WebKitURISchemeRequest* request, const ServedAsset& served) {
  GBytes* bytes = g_bytes_new(served.body.data(), served.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(served.body.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, served.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // WebKit refuses a nosniff script unless Content-Type is among the headers.
  soup_message_headers_append(headers, "Content-Type", served.content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (served.content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                served.content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  run_guarded([&] {
    const auto* state = static_cast<SchemeState*>(data);
    const std::string path = request_path_of(webkit_uri_scheme_request_get_uri(request));
    auto served = serve_asset(*state->assets, path, state->policy);
    if (!served) {
      GError* error = g_error_new_literal(g_quark_from_static_string("pm-assets"), 1,
                                          "the embedded entry document is missing");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    finish_with(request, *served);
  });
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const config::AssetProvider& assets,
                         std::string policy) {
  auto* state = new SchemeState{&assets, std::move(policy)};
  webkit_web_context_register_uri_scheme(
      context, APP_SCHEME, on_request, state,
      [](gpointer d) { delete static_cast<SchemeState*>(d); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, APP_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, APP_SCHEME);
}

}  // namespace pm::shell
