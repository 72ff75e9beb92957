/*
 * Keeps the list's current query and runs a shared pager with it. A load that replaces the list
 * goes through replaceWith, which stores the query and asks for page 1; a next page reuses the
 * stored query with another page number. Page endings come back through paged, which turns them
 * into the screen's own Load values, and tell hands them to the listener. The groups load apart
 * from the pager, and choosing one only changes state, so loadFirstPage has to follow.
 */
#include "microblog/people/models/AttentionList.h"

#include <utility>

#include "platform/base/Localization.h"

namespace nimbra::microblog {

AttentionList::SheetGeometry AttentionList::sheetGeometry(double viewWidth, size_t groupCount) {
  SheetGeometry g;
  // Three groups give 35 * 3 + 10 = 115, five give 185, and from six on the height stays 185 while
  // contentHeight grows: six groups put 210 points of rows into a scroll area of 175.
  const double height = groupCount < SheetGeometry::kScrollsFrom
                            ? SheetGeometry::kRowHeight * static_cast<double>(groupCount) + 10
                            : 185;
  g.frame = platform::Rect((viewWidth - SheetGeometry::kWidth) / 2, SheetGeometry::kTop, SheetGeometry::kWidth, height);
  g.scrollFrame = platform::Rect(0, 10, SheetGeometry::kWidth, height - 10);
  g.contentHeight = SheetGeometry::kRowHeight * static_cast<double>(groupCount);
  return g;
}

AttentionList::AttentionList(Listener listener)
    : listener_(std::move(listener)),
      paging_(PagingRules{false, "All the data has been loaded"},
              [this](const PageRequest& request, Paging<AttentionModel::Ptr>::Done done) {
                // The page number goes into a copy, so shown_ keeps only the group and name that
                // every later page must repeat.
                AttentionQuery query = shown_;
                query.pageindex = request.first ? 1 : request.pageindex;
                server_.getAttentionList(query, [done = std::move(done)](const platform::Result<AttentionPage>& page) {
                  if (!page) return done(page.error());
                  done(Page<AttentionModel::Ptr>{page->people, page->ishavenext, std::nullopt});
                });
              },
              [this](const Paging<AttentionModel::Ptr>::Ending& ending) { paged(ending); }) {}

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
    // The choice is an index into the vector just replaced; kept, it could name a different group.
    chosen_.reset();
    tell({Load::Groups, true, ""});
  });
}

void AttentionList::replaceWith(Load load, const AttentionQuery& query) {
  // Must come before loadFirst, because the pager's fetch reads shown_ to build its request. The
  // Load travels along as the purpose number and is cast back in paged.
  shown_ = query;
  paging_.loadFirst(static_cast<int>(load));
}

void AttentionList::paged(const Paging<AttentionModel::Ptr>::Ending& ending) {
  const Load load = ending.load == Paging<AttentionModel::Ptr>::Load::Next ? Load::NextPage
                                                                          : static_cast<Load>(ending.purpose);
  // An overtaken search tells nothing (an overtaken first page stops its pull view).
  if (ending.stale && load == Load::Search) return;
  // What the client could not read is told; a failure of the road (no
  // answer, a time-out, the server's refusal) only stops the pull view.
  std::string message = ending.message;
  if (ending.failure && *ending.failure != platform::Error::Code::BadReply) message.clear();
  tell({load, ending.changed, message});
}

void AttentionList::loadFirstPage() {
  AttentionQuery query;
  query.groupid = currentGroupID_;
  if (!searchText_.empty()) query.userName = searchText_;
  replaceWith(Load::FirstPage, query);
}

void AttentionList::searchTextChanged(const std::string& text) {
  // Kept so that a later pull-down still narrows by this name.
  searchText_ = text;
  AttentionQuery query;
  query.groupid = currentGroupID_;
  query.userName = text;
  replaceWith(Load::Search, query);
}

void AttentionList::toggleSheet() {
  if (!groupsArrived_) return;
  isup_ = !isup_;
}

bool AttentionList::chooseGroup(size_t index) {
  if (index >= groups_.size()) return false;
  chosen_ = index;
  isup_ = false;
  currentGroupID_ = groups_[index].id;
  return true;
}

std::string AttentionList::title() const {
  if (chosen_ && *chosen_ < groups_.size()) return groups_[*chosen_].groupname;
  return platform::localizedString("My concerned");
}

}  // namespace nimbra::microblog
