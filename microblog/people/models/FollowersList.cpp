/*
 * Pages through the followers and asks the server where a tapped row may lead. Both kinds of work
 * end in the same listener: pages by way of the pager's ending, a tapped row by way of the
 * blog-state answer, which alone fills in a destination.
 */
#include "microblog/people/models/FollowersList.h"

#include "microblog/models/NoStatusPage.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

FollowersList::FollowersList(Listener listener)
    : listener_(std::move(listener)),
      paging_(PagingRules{false, "Have to load all the data"},
              [this](const PageRequest& request, Paging<AttentionModel::Ptr>::Done done) {
                server_.getAttentionMeList(request.first ? 1 : request.pageindex,
                                           [done = std::move(done)](const platform::Result<AttentionPage>& page) {
                                             if (!page) return done(page.error());
                                             done(Page<AttentionModel::Ptr>{page->people, page->ishavenext, std::nullopt});
                                           });
              },
              [this](const Paging<AttentionModel::Ptr>::Ending& e) {
                Ending ending{e.load == Paging<AttentionModel::Ptr>::Load::First ? Load::FirstPage : Load::NextPage};
                ending.changed = e.changed;
                ending.message = e.message;
                tell(ending);
              }) {}

void FollowersList::tell(Ending ending) const {
  if (listener_) listener_(ending);
}

bool FollowersList::open(size_t index) {
  const auto& rows = paging_.rows();
  if (index >= rows.size() || rows[index]->userid().empty()) return false;
  // A shared pointer, not the index, goes into the callback: a first page may replace the rows
  // before the answer comes, and the index could then mean someone else.
  AttentionModel::Ptr person = rows[index];
  // A count and not a flag: with two rows tapped in quick succession it reaches 2, and loading()
  // stays true until both answers are in.
  ++opening_;
  server_.viewBlogStatus(person->userid(), [this, person](const platform::Result<BlogState>& state) {
    --opening_;
    Ending ending{Load::Open};
    if (!state) {
      ending.message = platform::localizedString("CheckConnection") + " " + state.error().message();
    } else if (state->open()) {
      ending.destination = Blog{person};
    } else {
      ending.destination = ClosedBlog{state->status, person->userid(), person->username()};
    }
    tell(ending);
  });
  return true;
}

}  // namespace nimbra::microblog
