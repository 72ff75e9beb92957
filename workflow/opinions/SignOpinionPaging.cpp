#include "workflow/opinions/SignOpinionPaging.h"

#include <algorithm>

#include "content/PageBridge.h"
#include "platform/base/Strings.h"

namespace nimbra::workflow::opinions {

using platform::Value;

std::string SignOpinionPaging::remarkUrlScript() const {
  if (ishavenext == "0") return "getRemarkUrl();";
  return "getRemarkUrl(" + bridge::stringLiteral(pageindex) + ");";
}

void SignOpinionPaging::pageAsked() {
  if (ishavenext != "0") indicatorAnimating = true;
}

SignOpinionPaging::Reply SignOpinionPaging::replied(const Value& body, const services::AvatarDictionary* avatars) {
  Reply reply;
  ishavenext = platform::stringOf(body, "ishavenext");
  pageindex = platform::stringOf(body, "pageindex");
  indicatorAnimating = false;
  isLoading = false;
  noOpinions = platform::intValue(pageindex) == 0 && dataArray.empty();
  if (ishavenext == "1") {
    hasFooter = true;
    reply.askNextNow = true;
  } else {
    // The last page (or a reply without one): paging ends.
    hasFooter = false;
  }
  if (body.is_object() && body.contains("logs") && body["logs"].is_array()) {
    for (const Value& entry : body["logs"]) {
      dataArray.push_back(SignOpinionRecord::fromLog(entry, avatars));
      detailArray.push_back(dataArray.back().detail);
    }
  }
  return reply;
}

void SignOpinionPaging::failed() {
  // The spinner stops and paging stays alive: the next scroll asks again.
  indicatorAnimating = false;
  isLoading = false;
}

bool SignOpinionPaging::scrolled(double offsetY, double contentHeight, double frameHeight) {
  if (offsetY < std::max(contentHeight, frameHeight) - frameHeight) return false;
  if (!hasFooter || isLoading) return false;
  isLoading = true;
  return true;
}

void SignOpinionPaging::toggle(size_t index) {
  if (index < dataArray.size()) dataArray[index].isExpand = !dataArray[index].isExpand;
}

}  // namespace nimbra::workflow::opinions
