#pragma once
// The sign-opinion list's pages without views: which script asks the form
// for the next page's address, what each reply does to the records, the
// footer and `isLoading`, and when a scroll asks for the next page. The
// form tab sends the requests and lays out the table over it; tests drive
// it with tables.
//
// Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "workflow/opinions/SignOpinionRecord.h"

namespace nimbra::workflow::opinions {

class SignOpinionPaging {
 public:
  // "getRemarkUrl();" for the first page, then "getRemarkUrl('<pageindex>');"
  // with the last reply's page index (a string literal).
  std::string remarkUrlScript() const;

  // A page was asked for (with or without a request): the footer's
  // indicator turns while a further page was announced.
  void pageAsked();

  struct Reply {
    bool askNextNow = false;  // run the scroll check once (a further page)
  };
  // A reply's parsed body. Its records are appended in reply order, each
  // made with `avatars`.
  Reply replied(const platform::Value& body, const services::AvatarDictionary* avatars);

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
};

}  // namespace nimbra::workflow::opinions
