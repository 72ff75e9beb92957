#include "microblog/userblog/models/UserBlog.h"

#include <cctype>

#include "core/MobileData.h"
#include "microblog/userblog/models/NoStatusPage.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

using platform::Value;

UserBlog::UserBlog(AttentionModel::Ptr person, std::optional<Status> status, Listener listener,
                   std::string currentUser)
    : listener_(std::move(listener)), currentUser_(std::move(currentUser)) {
  if (currentUser_.empty()) currentUser_ = MobileData::sharedInstance().login().resultServerCurrentId();
  blogid_ = person && !person->userid().empty() ? person->userid() : (status ? status->userid : "");
  name_ = person && !person->username().empty() ? person->username() : (status ? status->username : "");
}

void UserBlog::tell(Ending ending) const {
  if (listener_) listener_(ending);
}

std::string UserBlog::title() const { return name_ + " " + platform::localizedString("Work in Weibo"); }

bool UserBlog::loading() const {
  return firstLoads_ > 0 || nextLoading_ || probing_ || followed_.firstLoads > 0 || followers_.firstLoads > 0 ||
         followed_.nextOnItsWay || followers_.nextOnItsWay || following_ || acting_ > 0;
}

// ---- Relation -----------------------------------------------------------------

void UserBlog::takeRelation(const Value& status) {
  switch (NoStatusPage::statusNumber(status)) {
    case 1:
    case 2: button_.title = platform::localizedString("Add attention"); break;
    case 3:
    case 4: button_.title = platform::localizedString("Cancel attention"); break;
    case 5: button_.hidden = true; break;
    default: break;  // the button stays as it was
  }
  relation_ = status.is_null() ? "" : platform::textOf(status);
}

std::string UserBlog::nextFollowRequest() const {
  if (!relation_) return "";
  switch (NoStatusPage::statusNumber(Value(*relation_))) {
    case 1:
    case 2: return "addAttention";
    case 3:
    case 4: return "cancelAttention";
    default: return "";
  }
}

bool UserBlog::follow() {
  const std::string request = nextFollowRequest();
  if (request.empty() || following_) return false;
  // The answer's person; the page's own when it names none.
  std::string target = platform::stringOf(userInfo_, "userid");
  if (target.empty()) target = blogid_;
  if (target.empty()) return false;
  const bool add = request == "addAttention";
  following_ = true;
  server_.setAttention(target, add, [this, add](const platform::Result<bool>& made) {
    following_ = false;
    Ending ending{Load::Follow};
    if (!made) {
      ending.message = platform::localizedString(add ? "Sorry,Add attention failed" : "Sorry,Cancel attention failed");
      if (!made.error().message().empty()) ending.message += " " + made.error().message();
    } else if (*made) {
      relation_ = add ? "3" : "1";
      button_.title = platform::localizedString(add ? "Cancel attention" : "Add attention");
      ending.message = platform::localizedString(add ? "Add attention success" : "Cancel attention success");
      ending.changed = true;
    }
    // Any other answer changes nothing and says nothing.
    tell(ending);
  });
  return true;
}

// ---- Counts -----------------------------------------------------------------------

std::string UserBlog::countText(const Value& value) {
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) {
    const double n = value.get<double>();
    return n == static_cast<double>(static_cast<long long>(n)) ? std::to_string(static_cast<long long>(n)) : "";
  }
  if (!value.is_string()) return "";
  const std::string text = value.get<std::string>();
  if (text.empty()) return "";
  for (unsigned char c : text)
    if (!std::isdigit(c)) return "";
  return text;
}

void UserBlog::takeUserInfo(const Value& userInfo) {
  userInfo_ = userInfo;
  auto count = [&](const char* key) { return countText(userInfo.is_object() ? userInfo.value(key, Value()) : Value()); };
  blogCount_ = count("blogCount");
  attentionCount_ = count("attentionCount");
  attentionMeCount_ = count("attentionMeCount");
  her_ = platform::stringOf(userInfo, "sex") == "1";
}

std::string UserBlog::concernCaption() const { return platform::localizedString(her_ ? "Her Concern" : "His Concern"); }

std::string UserBlog::concernedCaption() const {
  return platform::localizedString(her_ ? "Concern Her" : "Concern Him");
}

// ---- Days --------------------------------------------------------------------------

std::optional<size_t> UserBlog::indexOf(const MyWeiboCellFrame* frame) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].get() == frame) return i;
  return std::nullopt;
}

void UserBlog::showing() {
  footer_ = true;
  followed_.footer = true;
  followers_.footer = true;
}

void UserBlog::append(const std::vector<Status>& days) {
  for (const Status& day : days) rows_.push_back(std::make_shared<MyWeiboCellFrame>(day, currentUser_));
}

void UserBlog::loadFirstPage() {
  if (blogid_.empty()) {
    // Nobody to show: nothing is asked, the header stops.
    tell({Load::FirstEntries});
    return;
  }
  const uint64_t serial = ++firstSerial_;
  ++firstLoads_;
  server_.firstPage(blogid_, [this, serial](const platform::Result<UserBlogPageReply>& reply) {
    --firstLoads_;
    Ending ending{Load::FirstEntries};
    if (serial != firstSerial_) return tell(ending);  // a newer first page is on its way
    if (!reply) {
      ending.message = reply.error().message();
      return tell(ending);
    }
    takeRelation(reply->status);
    takeUserInfo(reply->userInfo);
    ending.changed = true;
    if (!reply->hasDays || !reply->page.enddatestr) {
      ending.message = platform::localizedString("NoEntriesInReply");
      return tell(ending);
    }
    rows_.clear();
    append(reply->page.days);
    enddatestr_ = reply->page.enddatestr;
    tell(ending);
  });
}

bool UserBlog::loadNextPage() {
  if (!footer_ || nextLoading_ || blogid_.empty()) return false;
  nextLoading_ = true;
  const uint64_t serial = firstSerial_;
  server_.nextPage(blogid_, enddatestr_, [this, serial](const platform::Result<UserBlogPageReply>& reply) {
    nextLoading_ = false;
    Ending ending{Load::NextEntries};
    if (serial != firstSerial_) return tell(ending);  // a page of a list since replaced
    if (!reply) {
      ending.message = reply.error().message();
      return tell(ending);
    }
    const BlogDaysPage& page = reply->page;
    if (page.days.empty() && page.ishavenext == "0") {
      if (page.enddatestr) enddatestr_ = page.enddatestr;
      footer_ = false;
      ending.changed = true;
      ending.message = platform::localizedString("All the data has been loaded");
      return tell(ending);
    }
    if (!reply->hasDays || !page.enddatestr) {
      ending.message = platform::localizedString("NoEntriesInReply");
      return tell(ending);
    }
    enddatestr_ = page.enddatestr;
    append(page.days);
    ending.changed = true;
    tell(ending);
  });
  return true;
}

// ---- Segments ------------------------------------------------------------------------

UserBlog::Choice UserBlog::choose(int segment) {
  if (segment < 0 || segment > 2 || segment == segment_) return Choice::Nothing;
  segment_ = segment;
  bool& loaded = segment == 1 ? isOne_ : isTwo_;
  if (segment == 0 || loaded) return Choice::Switched;
  loaded = true;
  return Choice::SwitchedFirstTime;
}

// ---- People ------------------------------------------------------------------------------

void UserBlog::loadFirstPeople(PeopleKind kind) {
  People& people = list(kind);
  if (blogid_.empty()) {
    tell({Load::FirstPeople, kind});
    return;
  }
  const uint64_t serial = ++people.serial;
  ++people.firstLoads;
  server_.peoplePage(kind, blogid_, 1, [this, kind, serial](const platform::Result<AttentionPage>& page) {
    People& people = list(kind);
    --people.firstLoads;
    Ending ending{Load::FirstPeople, kind};
    if (serial != people.serial) return tell(ending);
    if (!page) {
      ending.message = page.error().message();
      return tell(ending);
    }
    people.rows = page->people;
    people.pageindex = 1;
    ending.changed = true;
    tell(ending);
  });
}

bool UserBlog::loadNextPeople(PeopleKind kind) {
  People& people = list(kind);
  if (!people.footer || people.nextOnItsWay || blogid_.empty()) return false;
  people.nextOnItsWay = true;
  const uint64_t serial = people.serial;
  const int asked = people.pageindex + 1;
  server_.peoplePage(kind, blogid_, asked, [this, kind, serial, asked](const platform::Result<AttentionPage>& page) {
    People& people = list(kind);
    people.nextOnItsWay = false;
    Ending ending{Load::NextPeople, kind};
    if (serial != people.serial) return tell(ending);
    if (!page) {
      // The same page is asked for again by the next pull.
      ending.message = page.error().message();
    } else if (page->people.empty()) {
      if (page->ishavenext == "0") {
        people.footer = false;
        ending.changed = true;
        ending.message = platform::localizedString("All the data has been loaded");
      }
    } else {
      people.rows.insert(people.rows.end(), page->people.begin(), page->people.end());
      people.pageindex = asked;
      ending.changed = true;
    }
    tell(ending);
  });
  return true;
}

UserBlog::Destination UserBlog::route(const Value& status, const AttentionModel::Ptr& person,
                                      const std::string& currentUser, bool drawerOnStack) {
  const int number = NoStatusPage::statusNumber(status);
  if (number == 0 || number == -1) return ClosedBlog{status, person->userid(), person->username()};
  if (!currentUser.empty() && person->userid() == currentUser) {
    if (drawerOnStack) return OwnBlogTab{};
    return std::monostate{};
  }
  return Blog{person};
}

bool UserBlog::open(PeopleKind kind, size_t index) {
  const People& people = list(kind);
  if (probing_ || index >= people.rows.size() || people.rows[index]->userid().empty()) return false;
  AttentionModel::Ptr person = people.rows[index];
  probing_ = true;
  server_.probe(person->userid(), [this, kind, person](const platform::Result<Value>& status) {
    probing_ = false;
    Ending ending{Load::Probe, kind};
    if (!status) {
      ending.message = platform::localizedString("Error,Please try again!");
      if (!status.error().message().empty()) ending.message += " " + status.error().message();
    } else {
      ending.destination = route(*status, person, currentUser_, drawerOnStack && drawerOnStack());
    }
    tell(ending);
  });
  return true;
}

// ---- Actions on a day --------------------------------------------------------------------

bool UserBlog::remind(const MyWeiboCellFrame* day) {
  const auto index = indexOf(day);
  if (!index || blogid_.empty()) return false;
  ++acting_;
  server_.remind(rows_[*index]->status(), blogid_, [this, day](const BlogResult& reply) {
    --acting_;
    Ending ending{Load::Remind};
    ending.day = day;
    ending.sent = EntryActions::reminderSent(reply);
    ending.message = EntryActions::reminderWords(ending.sent);
    tell(ending);
  });
  return true;
}

void UserBlog::deleteComment(const Reply& comment) {
  ++acting_;
  server_.deleteComment(comment, [this](const BlogResult& reply) {
    --acting_;
    Ending ending{Load::Delete};
    ending.deleted = MyTimeline::readDelete(reply);
    ending.message = MyTimeline::deleteWords(ending.deleted);
    tell(ending);
  });
}

}  // namespace nimbra::microblog
