#include "microblog/people/models/FollowersList.h"

#include "microblog/userblog/models/NoStatusPage.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

FollowersList::FollowersList(Listener listener) : listener_(std::move(listener)) {}

void FollowersList::tell(Ending ending) const {
  if (listener_) listener_(ending);
}

void FollowersList::loadFirstPage() {
  const uint64_t serial = ++serial_;
  ++firstLoads_;
  server_.getAttentionMeList(1, [this, serial](const platform::Result<AttentionPage>& page) {
    --firstLoads_;
    if (serial != serial_) return;  // a newer first page is on its way
    Ending ending{Load::FirstPage};
    if (!page) {
      ending.message = page.error().message();
    } else {
      rows_ = page->people;
      pageindex_ = 1;
      ending.changed = true;
    }
    tell(ending);
  });
}

bool FollowersList::loadNextPage() {
  if (nextOnItsWay_) return false;
  nextOnItsWay_ = true;
  const uint64_t serial = serial_;
  const int asked = pageindex_ + 1;
  server_.getAttentionMeList(asked, [this, serial, asked](const platform::Result<AttentionPage>& page) {
    nextOnItsWay_ = false;
    Ending ending{Load::NextPage};
    if (serial != serial_) return tell(ending);  // a page of a list since replaced
    if (!page) {
      ending.message = page.error().message();
    } else if (page->people.empty()) {
      // Asked again by the next pull: the list may yet grow.
      if (page->ishavenext == "0") ending.message = platform::localizedString("Have to load all the data");
    } else {
      rows_.insert(rows_.end(), page->people.begin(), page->people.end());
      pageindex_ = asked;
      ending.changed = true;
    }
    tell(ending);
  });
  return true;
}

bool FollowersList::open(size_t index) {
  if (index >= rows_.size() || rows_[index]->userid().empty()) return false;
  AttentionModel::Ptr person = rows_[index];
  ++opening_;
  server_.viewBlogStatus(person->userid(), [this, person](const platform::Result<platform::Value>& status) {
    --opening_;
    Ending ending{Load::Open};
    if (!status) {
      ending.message = platform::localizedString("CheckConnection") + " " + status.error().message();
    } else if (const int number = NoStatusPage::statusNumber(*status); number != 0 && number != -1) {
      ending.destination = Blog{person};
    } else {
      ending.destination = ClosedBlog{*status, person->userid(), person->username()};
    }
    tell(ending);
  });
  return true;
}

}  // namespace nimbra::microblog
