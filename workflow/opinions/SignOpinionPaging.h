#pragma once
// The sign-opinion list's pages without views: which script asks the form
// for the next page's address, the page's request (through the screen's
// WorkflowServer), what each reply does to the records, the footer and
// `isLoading`, and when a scroll asks for the next page. SignOpinionList
// lays out the table over it; tests drive it with tables and against the
// demo server.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "workflow/WorkflowServer.h"
#include "workflow/opinions/SignOpinionRecord.h"

namespace nimbra::workflow::opinions {

class SignOpinionPaging {
 public:
  SignOpinionPaging() = default;
  SignOpinionPaging(const SignOpinionPaging&) = delete;
  SignOpinionPaging& operator=(const SignOpinionPaging&) = delete;

  // The server the pages are asked of (the screen's); without one a page
  // is asked of a server of the list's own.
  void setServer(std::shared_ptr<WorkflowServer> server) { server_ = std::move(server); }

  // How the request of a page ended, once its reply is in the records.
  struct Ended {
    bool failed = false;      // no answer, or an error the recovery did not renew away
    bool askNextNow = false;  // a further page was announced: run the scroll check
  };
  // Asks for the page at `opinionURL`, the address the form answered (no
  // request when it is empty), and marks the page asked. `ended` runs once
  // for a request that ended (a replaced or cancelled one says nothing).
  // A page asked while another is out replaces it.
  void loadPage(const std::string& opinionURL, std::function<void(const Ended&)> ended);
  bool pageOut() const { return pageCall_ != 0; }

  // "getRemarkUrl();" for the first page, then "getRemarkUrl('<pageindex>');"
  // with the last reply's page index (a string literal).
  std::string remarkUrlScript() const;

  // A page was asked for (with or without a request): the footer's
  // indicator turns while a further page was announced.
  void pageAsked();

  struct Reply {
    bool askNextNow = false;  // run the scroll check once (a further page)
  };
  // A page the server answered. Its records are appended in reply order,
  // each with its writer's avatar in `avatars` (none when null or without
  // the person).
  Reply replied(OpinionsPage page, const services::AvatarDictionary* avatars);

  // A request that failed, or an error reply not renewed away: the
  // indicator stops and the next scroll to the end asks again.
  void failed();

  // The scroll check: at the end of the list (offset ≥ max(content, frame)
  // − frame) with a footer and no page on its way, a page is asked for
  // (`isLoading` set); answers whether to ask.
  bool scrolled(double offsetY, double contentHeight, double frameHeight);

  // Selecting row `index` toggles its expansion.
  void toggle(size_t index);

  std::vector<SignOpinionRecord> dataArray;
  std::vector<std::string> detailArray;
  std::string ishavenext = "0";
  std::string pageindex;
  bool isLoading = false;
  bool hasFooter = false;
  bool indicatorAnimating = false;
  // A reply said the request has no opinions (page index 0).
  bool noOpinions = false;

 private:
  std::shared_ptr<WorkflowServer> server_;
  uint64_t pageCall_ = 0;
  platform::WeakPtrFactory<SignOpinionPaging> weakFactory_{this};
};

}  // namespace nimbra::workflow::opinions
