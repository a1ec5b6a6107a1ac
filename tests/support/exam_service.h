// The local exam service (service/) as a child process on 127.0.0.1 with a
// free port and a scratch data folder, plus the page's side of a secure
// launch against it: sign in, issue and redeem a security token.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "support/temp_dir.h"

namespace pm::testing {

// What the page hands the host after a secure launch.
struct SecureLaunch {
  std::string jwt;
  std::string hmac_key;
  std::string secure_session_id;
};

class ExamService {
 public:
  // Whether the service's packages are installed (npm ci in service/).
  static bool installed();
  static Result<std::unique_ptr<ExamService>> start();
  ~ExamService();
  ExamService(const ExamService&) = delete;
  ExamService& operator=(const ExamService&) = delete;

  [[nodiscard]] const std::string& origin() const { return origin_; }

  // One GraphQL operation on /graphql/query; its data, or the first error.
  Result<nlohmann::json> gql(const std::string& query, const nlohmann::json& variables,
                             const std::string& bearer = "") const;
  // GET or POST on the control interface; the answer's JSON.
  Result<nlohmann::json> control(const std::string& method, const std::string& route,
                                 const nlohmann::json& body = nullptr) const;
  Result<SecureLaunch> launch_exam(const std::string& exam_id = "exam-maths-mock") const;

 private:
  ExamService() = default;

  pid_t pid_ = -1;  // also the process group of npm and node
  TempDir data_;
  std::string origin_;
};

}  // namespace pm::testing
