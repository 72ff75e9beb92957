/*
 * Keeps the paging state machine for opinions: what to ask next, which request is current and what
 * a reply changes. scrolled sets isLoading and tells the caller to load; loadPage sends the
 * request, and replied or failed clears isLoading so that a later scroll can ask again. The
 * reply's ishavenext and pageindex feed the next remarkUrlScript.
 */
#include "workflow/opinions/SignOpinionPaging.h"

#include <algorithm>

#include "content/PageBridge.h"
#include "core/Registry.h"
#include "platform/base/Strings.h"

namespace nimbra::workflow::opinions {

std::string SignOpinionPaging::remarkUrlScript() const {
  if (ishavenext == "0") return "getRemarkUrl();";
  return "getRemarkUrl(" + bridge::stringLiteral(pageindex) + ");";
}

void SignOpinionPaging::loadPage(const std::string& opinionURL, std::function<void(const Ended&)> ended) {
  if (!opinionURL.empty()) {
    if (!server_) server_ = std::make_shared<WorkflowServer>();
    // pageCall_ is zeroed before cancel runs, so a callback arriving during the cancel finds no
    // current call.
    if (pageCall_) server_->cancel(std::exchange(pageCall_, 0));
    auto weak = weakFactory_.weak();
    auto id = std::make_shared<uint64_t>(0);
    // The callback may run before opinions returns, while *id is still 0. done records that, so a
    // finished call is not stored in pageCall_ as pending.
    auto done = std::make_shared<bool>(false);
    *id = server_->opinions(opinionURL, [weak, id, done, ended](platform::Result<OpinionsPage> page) {
      *done = true;
      SignOpinionPaging* paging = weak.get();
      if (!paging) return;
      // Only the current call clears the field; a late answer from a replaced one leaves the newer
      // id alone.
      if (paging->pageCall_ == *id) paging->pageCall_ = 0;
      if (!page.ok() && page.error().is(platform::Error::Code::Cancelled)) return;
      if (!page.ok()) {
        paging->failed();
        if (ended) ended(Ended{true, false});
        return;
      }
      // Who wrote each opinion: the directory's avatars of the moment.
      auto directory = services::Registry::get<services::DirectoryAvatars>();
      const auto avatars = avatarDictionary(directory.get());
      const Reply read = paging->replied(std::move(page.value()), avatars.get());
      if (ended) ended(Ended{false, read.askNextNow});
    });
    if (!*done) pageCall_ = *id;
  }
  pageAsked();
}

void SignOpinionPaging::pageAsked() {
  if (ishavenext != "0") indicatorAnimating = true;
}

SignOpinionPaging::Reply SignOpinionPaging::replied(OpinionsPage page, const services::AvatarDictionary* avatars) {
  Reply reply;
  ishavenext = std::move(page.ishavenext);
  pageindex = std::move(page.pageindex);
  indicatorAnimating = false;
  isLoading = false;
  // Tested before this reply's records are appended: with 10 records from earlier pages, an index
  // of 0 does not raise the flag.
  noOpinions = platform::intValue(pageindex) == 0 && dataArray.empty();
  if (ishavenext == "1") {
    hasFooter = true;
    reply.askNextNow = true;
  } else {
    // The last page (or a reply without one): paging ends.
    hasFooter = false;
  }
  for (SignOpinionRecord& record : page.records) {
    if (avatars) {
      auto it = avatars->find(record.operatorId);
      if (it != avatars->end()) record.imageUrl = it->second;
    }
    dataArray.push_back(std::move(record));
    // Copied from the stored element because record has just been moved from.
    detailArray.push_back(dataArray.back().detail);
  }
  return reply;
}

void SignOpinionPaging::failed() {
  // The spinner stops and paging stays alive: the next scroll asks again.
  indicatorAnimating = false;
  isLoading = false;
}

bool SignOpinionPaging::scrolled(double offsetY, double contentHeight, double frameHeight) {
  // Content 900 in a frame of 600 asks from offset 300; content 400 gives a threshold of 0, so a
  // short list qualifies without scrolling.
  if (offsetY < std::max(contentHeight, frameHeight) - frameHeight) return false;
  if (!hasFooter || isLoading) return false;
  isLoading = true;
  return true;
}

void SignOpinionPaging::toggle(size_t index) {
  if (index < dataArray.size()) dataArray[index].isExpand = !dataArray[index].isExpand;
}

}  // namespace nimbra::workflow::opinions
