// Where a navigation in the exam window may go, decided before any request
// leaves (WebKit's navigation decision, which comes before the request).
//
// WebKit asks that question for the window and for its frames alike and does
// not say which one navigates, so besides the app's own pages it allows what
// the content security policy lets a frame load (its frame-src hosts, the
// video players); a frame can load nothing else, and the window still
// refuses such a page when its answer arrives. Everything else (a link, a
// form, a script's location, a refresh, a download) never leaves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pm::shell {

class NavigationPolicy {
 public:
  explicit NavigationPolicy(std::string_view content_security_policy);

  [[nodiscard]] bool allows(std::string_view uri) const;

 private:
  // A host source of the policy: "https://host" or "https://*.domain".
  struct Source {
    std::string scheme;
    std::string host;  // the domain after "*." when subdomains is set
    bool subdomains = false;
  };
  std::vector<Source> frame_sources_;
};

}  // namespace pm::shell
