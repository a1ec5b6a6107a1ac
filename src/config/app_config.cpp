#include "config/app_config.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "core/debug_quote.h"

namespace pm::config {

using nlohmann::json;

Result<Version> parse_version(std::string_view text) {
  Version v;
  v.text = std::string(text);
  unsigned* parts[] = {&v.major, &v.minor, &v.patch};
  std::string_view rest = text;
  for (int i = 0; i < 3; ++i) {
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), *parts[i]);
    if (ec != std::errc() || ptr == rest.data()) return failf("invalid version {}", debug_quote(text));
    rest.remove_prefix(static_cast<size_t>(ptr - rest.data()));
    if (i < 2) {
      if (rest.empty() || rest.front() != '.') return failf("invalid version {}", debug_quote(text));
      rest.remove_prefix(1);
    }
  }
  if (!rest.empty()) return failf("invalid version {}", debug_quote(text));
  return v;
}

namespace {

Result<AppConfig> build(const GeneratedSource& source) {
  const json app = json::parse(source.app_json);
  AppConfig c;
  c.product_name = app.at("productName").get<std::string>();
  auto version = parse_version(app.at("version").get<std::string>());
  if (!version) return std::unexpected(version.error());
  c.version = *version;
  c.identifier = app.at("identifier").get<std::string>();
  c.description = app.at("description").get<std::string>();
  c.package_name = app.at("packageName").get<std::string>();
  c.dev_url = app.at("devUrl").get<std::string>();
  if (!c.dev_url.starts_with("http://") && !c.dev_url.starts_with("https://")) {
    return failf("invalid development URL {}", debug_quote(c.dev_url));
  }
  c.api_origin = app.at("apiOrigin").get<std::string>();
  for (const auto& w : app.at("windows")) {
    WindowConfig wc;
    wc.label = w.at("label").get<std::string>();
    wc.url = w.at("url").get<std::string>();
    wc.title = w.at("title").get<std::string>();
    wc.width = w.value("width", 800);
    wc.height = w.value("height", 600);
    if (w.contains("minWidth")) wc.min_width = w.at("minWidth").get<int>();
    if (w.contains("minHeight")) wc.min_height = w.at("minHeight").get<int>();
    c.windows.push_back(std::move(wc));
  }
  c.content_security_policy = std::string(source.content_security_policy);
  const auto& up = app.at("updater");
  c.updater_endpoints = up.at("endpoints").get<std::vector<std::string>>();
  c.updater_pubkey = up.at("pubkey").get<std::string>();
  const json grants = json::parse(source.grants_json);
  for (const auto& [cmd, g] : grants.items()) {
    c.grants[cmd] = Grant{g.at("windows").get<std::vector<std::string>>(), g.at("local").get<bool>()};
  }
  const json known = json::parse(source.known_shell_commands_json);
  for (const auto& k : known) {
    c.known_shell_commands.insert(k.get<std::string>());
  }
  auto global = json::parse(source.global_script_hashes_json).get<std::vector<std::string>>();
  auto pages = json::parse(source.page_script_hashes_json)
                   .get<std::map<std::string, std::vector<std::string>>>();
  c.assets = std::make_shared<AssetProvider>(source.assets, source.blob, std::move(global),
                                             std::move(pages));
  c.window_icon_png.assign(reinterpret_cast<const char*>(source.blob + source.window_icon_offset),
                           source.window_icon_size);
  return c;
}

}  // namespace

Result<AppConfig> materialise(const GeneratedSource& source) {
  try {
    return build(source);
  } catch (const json::exception& e) {
    return fail(std::string("application configuration: ") + e.what());
  }
}

}  // namespace pm::config
