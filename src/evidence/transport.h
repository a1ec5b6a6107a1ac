// The pipeline's HTTP sends, all on libcurl's multi interface: a new
// connection per call, and transport errors that never carry the request's
// address.
#pragma once

#include <chrono>
#include <string>

#include "core/error.h"
#include "evidence/config.h"
#include "evidence/upload_runtime.h"
#include "net/http_client.h"

namespace pm::evidence {

// Through the runtime's transfers.
Task<Result<net::HttpResponse>> send_without_url(net::HttpRequest request, std::chrono::milliseconds timeout,
                                                 const UploadRuntime::Handle& runtime);
// On the calling thread, which waits for the answer.
Result<net::HttpResponse> send_now_without_url(net::HttpRequest request, std::chrono::milliseconds timeout);

// The origin without its trailing "/", then the path as it is.
std::string graphql_url(const RecorderConfig& config);

}  // namespace pm::evidence
