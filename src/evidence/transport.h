// The pipeline's HTTP sends: a new client per call, and transport errors
// that never carry the request's address.
#pragma once

#include <string>

#include "core/error.h"
#include "evidence/config.h"
#include "net/http_client.h"

namespace pm::evidence {

Result<net::HttpResponse> send_without_url(const net::HttpClient& client,
                                           const net::HttpRequest& request);

// The origin without its trailing "/", then the path as it is.
std::string graphql_url(const RecorderConfig& config);

}  // namespace pm::evidence
