// The page's commands for the exam credentials and for signing.
#pragma once

#include <string>

#include "core/error.h"
#include "ipc/requests.h"
#include "token/store.h"

namespace pm::ipc {

// Stores the token, then the key; the first failure stops (the key is then
// neither held nor written) and a stored token is not undone.
Result<void> store_exam_token(token::TokenStore& tokens, const StoreExamLaunchRequest& req);

void clear_exam_token(token::TokenStore& tokens);

// The signature of the payload's canonical text with the stored key.
Result<std::string> sign_payload(token::TokenStore& tokens, const SignRequest& req);

}  // namespace pm::ipc
