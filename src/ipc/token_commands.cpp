#include "ipc/token_commands.h"

#include "core/signing.h"

namespace pm::ipc {

Result<void> store_exam_token(token::TokenStore& tokens, const StoreExamLaunchRequest& req) {
  if (auto r = tokens.store(req.token); !r) return r;
  return tokens.store_hmac_key(req.hmac_key);
}

void clear_exam_token(token::TokenStore& tokens) { tokens.clear(); }

Result<std::string> sign_payload(token::TokenStore& tokens, const SignRequest& req) {
  auto key = tokens.load_hmac_key();
  if (!key) return std::unexpected(std::move(key.error()));
  return pm::sign_payload(*key, req.payload);
}

}  // namespace pm::ipc
