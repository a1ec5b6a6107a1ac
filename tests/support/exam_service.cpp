#include "support/exam_service.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "net/http_client.h"
#include "support/read_text.h"

extern char** environ;

namespace pm::testing {
namespace {

constexpr const char* SERVICE_DIR = PM_SOURCE_DIR "/service";
constexpr std::chrono::seconds CALL_LIMIT{15};

const char* const LOGIN =
    "mutation LoginUser($input: LoginUserInput!) { loginUser(input: $input) { token isVerified } }";
const char* const ISSUE =
    "mutation IssueExamSecurityToken($examId: ID!, $deviceFingerprint: String!, $clientType: SecureClientType!) {"
    " issueExamSecurityToken(examId: $examId, deviceFingerprint: $deviceFingerprint, clientType: $clientType)"
    " { jti token hmacKey policyHash expiresAt } }";
const char* const SPACE_USER = "query MySpaceUserId($spaceId: ID!) { mySpaceUserId(spaceId: $spaceId) }";
const char* const REDEEM =
    "mutation RedeemExamSecurityToken($jti: String!, $clientVersion: String!, $identityVerified: Boolean!,"
    " $identityConfidence: Float, $livenessScore: Float, $sessionInput: CreateExamSessionInput!) {"
    " redeemExamSecurityToken(jti: $jti, clientVersion: $clientVersion, identityVerified: $identityVerified,"
    " identityConfidence: $identityConfidence, livenessScore: $livenessScore, sessionInput: $sessionInput)"
    " { secureSession { id examSessionId } examSession { id } } }";

Result<nlohmann::json> parse_answer(const Result<net::HttpResponse>& response, const std::string& what) {
  if (!response) return std::unexpected(Error(response.error()).context(what));
  auto body = nlohmann::json::parse(response->body, nullptr, false);
  if (body.is_discarded()) return failf("{}: HTTP {} with a body that is not JSON", what, response->status);
  if (!response->success()) return failf("{}: HTTP {}: {}", what, response->status, response->body);
  return body;
}

}  // namespace

bool ExamService::installed() {
  return std::filesystem::exists(std::string(SERVICE_DIR) + "/node_modules/tsx");
}

Result<std::unique_ptr<ExamService>> ExamService::start() {
  std::unique_ptr<ExamService> service(new ExamService());
  const auto data_dir = service->data_.path() / "data";
  const auto output = service->data_.path() / "service.log";

  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "PORT=", 5) != 0 && std::strncmp(*e, "DATA_DIR=", 9) != 0) env_text.emplace_back(*e);
  }
  env_text.push_back("PORT=0");
  env_text.push_back("DATA_DIR=" + data_dir.string());
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text = {"npm", "--prefix", SERVICE_DIR, "start"};
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that npm and the node it starts end together.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  const int rc = posix_spawnp(&service->pid_, "npm", &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    service->pid_ = -1;
    return failf("starting npm: {}", std::strerror(rc));
  }

  // A bound on the start, not a measure of it.
  constexpr std::string_view marker = "listening on ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = read_text(output);
    if (const auto at = text.find(marker); at != std::string::npos) {
      const auto end = text.find('\n', at);
      if (end != std::string::npos) {
        service->origin_ = text.substr(at + marker.size(), end - at - marker.size());
        return service;
      }
    }
    int status = 0;
    if (waitpid(service->pid_, &status, WNOHANG) == service->pid_) {
      service->pid_ = -1;
      return failf("the exam service ended before listening: {}", text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return failf("the exam service did not report its address: {}", read_text(output));
}

ExamService::~ExamService() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(50'000);
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  kill(-pid_, SIGKILL);  // node may outlive npm
}

Result<nlohmann::json> ExamService::gql(const std::string& query, const nlohmann::json& variables,
                                        const std::string& bearer) const {
  std::vector<std::string> headers;
  if (!bearer.empty()) headers.push_back("Authorization: Bearer " + bearer);
  const net::HttpClient client(CALL_LIMIT);
  const nlohmann::json body = {{"query", query}, {"variables", variables}};
  auto answer = parse_answer(client.post_json(origin_ + "/graphql/query", body.dump(), headers), query.substr(0, 40));
  if (!answer) return answer;
  if (auto errors = answer->find("errors"); errors != answer->end() && errors->is_array() && !errors->empty()) {
    return failf("{}: {}", query.substr(0, 40), errors->dump());
  }
  return (*answer)["data"];
}

Result<nlohmann::json> ExamService::control(const std::string& method, const std::string& route,
                                            const nlohmann::json& body) const {
  const net::HttpClient client(CALL_LIMIT);
  net::HttpRequest request{method, origin_ + "/__control/" + route, {}, ""};
  if (!body.is_null()) {
    request.headers.push_back("Content-Type: application/json");
    request.body = body.dump();
  }
  return parse_answer(client.send(request), fmt::format("control {} {}", method, route));
}

Result<SecureLaunch> ExamService::launch_exam(const std::string& exam_id) const {
  auto login = gql(LOGIN, {{"input", {{"identifier", "demo.student"}, {"password", "pellomarin-demo"}}}});
  if (!login) return std::unexpected(login.error());
  const std::string jwt = (*login)["loginUser"]["token"];
  auto issued = gql(ISSUE, {{"examId", exam_id}, {"deviceFingerprint", "fp-native-test"}, {"clientType", "desktop"}},
                    jwt);
  if (!issued) return std::unexpected(issued.error());
  const auto& token = (*issued)["issueExamSecurityToken"];
  auto student = gql(SPACE_USER, {{"spaceId", "space-marigold"}}, jwt);
  if (!student) return std::unexpected(student.error());
  auto redeemed = gql(REDEEM,
                      {{"jti", token["jti"]},
                       {"clientVersion", "0.1.20"},
                       {"identityVerified", true},
                       {"identityConfidence", nullptr},
                       {"livenessScore", nullptr},
                       {"sessionInput",
                        {{"studentId", (*student)["mySpaceUserId"]},
                         {"examId", exam_id},
                         {"spaceId", "space-marigold"},
                         {"examGroupId", "eg-marigold-mocks"}}}},
                      jwt);
  if (!redeemed) return std::unexpected(redeemed.error());
  return SecureLaunch{jwt, token["hmacKey"], (*redeemed)["redeemExamSecurityToken"]["secureSession"]["id"]};
}

}  // namespace pm::testing
