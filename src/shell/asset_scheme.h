// Serves the page from the embedded asset table on the app's own URI scheme.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/assets.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace pm::shell {

inline constexpr const char* APP_SCHEME = "pmapp";
inline constexpr const char* APP_HOST = "localhost";
inline constexpr const char* APP_ORIGIN = "pmapp://localhost";

struct ServedAsset {
  std::string path;  // the table path that answered
  std::string body;
  std::string content_type;
  std::optional<std::string> content_security_policy;  // HTML only
};

// The path part of a request URI of the app scheme ("/a/b" of
// "pmapp://localhost/a/b?x#y").
std::string request_path_of(std::string_view uri);

// Percent-decodes; invalid UTF-8 becomes U+FFFD.
std::string percent_decode(std::string_view text);

// Adds hash sources to the script-src directive of a policy.
std::string policy_with_script_hashes(std::string_view policy,
                                      const std::vector<std::string>& hashes);

std::string content_type_for(std::string_view path);

// The serving rules: trailing slash, decoding, fallbacks to ".html",
// "/index.html" and finally the entry document. Nothing only when even the
// entry document is missing.
std::optional<ServedAsset> serve_asset(const config::AssetProvider& assets,
                                       std::string_view request_path, std::string_view policy);

// Registers the scheme on the context, secure (a secure context for the page).
void register_app_scheme(WebKitWebContext* context, const config::AssetProvider& assets,
                         std::string policy);

}  // namespace pm::shell
