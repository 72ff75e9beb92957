#include "microblog/people/models/AttentionList.h"

#include <utility>

#include "platform/base/Localization.h"

namespace nimbra::microblog {

namespace {

// A reply the client could not read is told; a failure of the road (no
// answer, a time-out, the server's refusal) leaves the list as it was and
// the pull view stops.
std::string wordsFor(const platform::Error& error) {
  return error.code() == platform::Error::Code::BadReply ? error.message() : "";
}

}  // namespace

AttentionList::SheetGeometry AttentionList::sheetGeometry(double viewWidth, size_t groupCount) {
  SheetGeometry g;
  const double height = groupCount < SheetGeometry::kScrollsFrom
                            ? SheetGeometry::kRowHeight * static_cast<double>(groupCount) + 10
                            : 185;
  g.frame = platform::Rect((viewWidth - SheetGeometry::kWidth) / 2, SheetGeometry::kTop, SheetGeometry::kWidth, height);
  g.scrollFrame = platform::Rect(0, 10, SheetGeometry::kWidth, height - 10);
  g.contentHeight = SheetGeometry::kRowHeight * static_cast<double>(groupCount);
  return g;
}

AttentionList::AttentionList(Listener listener) : listener_(std::move(listener)) {}

void AttentionList::tell(Ending ending) const {
  if (listener_) listener_(ending);
}

void AttentionList::loadGroups() {
  server_.getGroupList([this](const platform::Result<std::vector<AttentionGroup>>& result) {
    if (!result) {
      // No groups, no sheet: the title stays the list's own.
      tell({Load::Groups, false, ""});
      return;
    }
    groups_ = *result;
    groupsArrived_ = true;
    chosen_.reset();
    tell({Load::Groups, true, ""});
  });
}

void AttentionList::replaceWith(Load load, const AttentionQuery& query) {
  const uint64_t serial = ++serial_;
  shown_ = query;
  nextPageOnItsWay_ = false;
  server_.getAttentionList(query, [this, load, serial](const platform::Result<AttentionPage>& result) {
    if (serial != serial_) {
      // A later load replaced the list meanwhile; only the pull view stops.
      if (load == Load::FirstPage) tell({load, false, ""});
      return;
    }
    if (!result) {
      tell({load, false, wordsFor(result.error())});
      return;
    }
    rows_ = result->people;
    pageindex_ = 1;
    tell({load, true, ""});
  });
}

void AttentionList::loadFirstPage() {
  AttentionQuery query;
  query.groupid = currentGroupID_;
  if (!searchText_.empty()) query.userName = searchText_;
  replaceWith(Load::FirstPage, query);
}

void AttentionList::searchTextChanged(const std::string& text) {
  searchText_ = text;
  AttentionQuery query;
  query.groupid = currentGroupID_;
  query.userName = text;
  replaceWith(Load::Search, query);
}

bool AttentionList::loadNextPage() {
  if (nextPageOnItsWay_) return false;
  nextPageOnItsWay_ = true;
  AttentionQuery query = shown_;
  query.pageindex = pageindex_ + 1;
  const uint64_t serial = serial_;
  server_.getAttentionList(query, [this, serial, page = query.pageindex](const platform::Result<AttentionPage>& result) {
    if (serial != serial_) {
      // The list was replaced while this page came: it belongs to no list
      // on show. (The replacing load cleared the flag.)
      tell({Load::NextPage, false, ""});
      return;
    }
    nextPageOnItsWay_ = false;
    if (!result) {
      tell({Load::NextPage, false, wordsFor(result.error())});
      return;
    }
    if (result->people.empty()) {
      // Nothing came: the same page is asked for again by the next pull,
      // so people added meanwhile are found.
      const bool end = result->ishavenext == "0";
      tell({Load::NextPage, false, end ? platform::localizedString("All the data has been loaded") : ""});
      return;
    }
    rows_.insert(rows_.end(), result->people.begin(), result->people.end());
    pageindex_ = page;
    tell({Load::NextPage, true, ""});
  });
  return true;
}

void AttentionList::toggleSheet() {
  if (!groupsArrived_) return;
  isup_ = !isup_;
}

bool AttentionList::chooseGroup(size_t index) {
  if (index >= groups_.size()) return false;
  chosen_ = index;
  isup_ = false;
  pageindex_ = 1;
  currentGroupID_ = groups_[index].id;
  return true;
}

std::string AttentionList::title() const {
  if (chosen_ && *chosen_ < groups_.size()) return groups_[*chosen_].groupname;
  return platform::localizedString("My concerned");
}

}  // namespace nimbra::microblog
