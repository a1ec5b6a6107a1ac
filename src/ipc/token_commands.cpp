#include "ipc/token_commands.h"

#include "core/signing.h"
#include "ipc/command_sets.h"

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

void register_token_commands(CommandTable& table) {
  table.add("store_exam_token", Runs::Main, [](Args& args) -> Result<Json> {
    auto req = args.record("req", STORE_EXAM_LAUNCH_REQUEST);
    if (!req) return std::unexpected(std::move(req.error()));
    return reply_of(store_exam_token(token::tokens(), *req));
  });
  table.add("clear_exam_token", Runs::Main, [](Args&) -> Result<Json> {
    clear_exam_token(token::tokens());
    return Json(nullptr);
  });
  table.add("sign_payload", Runs::Main, [](Args& args) -> Result<Json> {
    auto req = args.record("req", SIGN_REQUEST);
    if (!req) return std::unexpected(std::move(req.error()));
    return reply_of(sign_payload(token::tokens(), *req));
  });
}

}  // namespace pm::ipc
