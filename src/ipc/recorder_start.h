// What every recorder start takes from its request in the same way: the
// signing key from the token store, the session's queue folder under the data
// directory, and the upload settings.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "evidence/config.h"
#include "net/http_client.h"
#include "token/store.h"

namespace pm::ipc {

// Fails with the token store's message (no key stored), the data directory's
// error, the queue folder's refusal of the session id, or the refusal of an
// API origin the bearer may not be sent to; creates nothing.
template <class Config, class Request>
Result<Config> recorder_config(const Request& req, token::TokenStore& tokens,
                               const Result<std::filesystem::path>& data_dir, std::string_view queue_folder) {
  auto key = tokens.load_hmac_key();
  if (!key) return std::unexpected(std::move(key.error()));
  if (!data_dir) return std::unexpected(data_dir.error());
  auto queue_dir = evidence::queue_dir_for(*data_dir, queue_folder, req.secureSessionId);
  if (!queue_dir) return std::unexpected(std::move(queue_dir.error()));
  if (auto allowed = net::check_request_address(req.apiOrigin); !allowed) return std::unexpected(std::move(allowed.error()));
  Config config;
  config.session_id = req.secureSessionId;
  config.api_origin = req.apiOrigin;
  config.graphql_path = req.graphqlPath;
  config.bearer = req.bearer;
  config.hmac_key = std::move(*key);
  config.queue_dir = std::move(*queue_dir);
  return config;
}

}  // namespace pm::ipc
