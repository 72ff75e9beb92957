/*
 * Keeps the state behind one person's blog page: the relation and counts, a paged list of days,
 * two paged lists of people, and single requests such as follow, probe, remind and delete. Each
 * load passes from a Paging object to a fetch method and on to the server, and its result comes
 * back through the paging's ending to the one listener. The reply for the first page of days also
 * brings the relation that the follow button needs, so following is refused until such a reply has
 * been read. Busy marks are lowered before the listener is told, so it sees the finished state.
 */
#include "microblog/userblog/models/UserBlog.h"

#include <cctype>

#include "core/Session.h"
#include "microblog/models/Background.h"
#include "microblog/models/NoStatusPage.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

using platform::Value;

namespace {

// The days by the server's cursor, the people by page number; either's end
// takes its footer away until the next showing of the page.
PagingRules daysRules() {
  PagingRules rules;
  rules.byCursor = true;
  rules.firstPageOffersFooterAgain = false;
  return rules;
}

PagingRules peopleRules() {
  PagingRules rules;
  rules.firstPageOffersFooterAgain = false;
  return rules;
}

}  // namespace

// Each list's ending is translated into the page's own Ending, which adds the load and, for
// people, whose list it was. An empty currentUser is replaced by the id of the session's login.
UserBlog::UserBlog(AttentionModel::Ptr person, std::optional<Status> status, Listener listener,
                   std::string currentUser)
    : listener_(std::move(listener)),
      currentUser_(std::move(currentUser)),
      days_(daysRules(), [this](const PageRequest& r, Paging<Frame>::Done done) { fetchDays(r, std::move(done)); },
            [this](const Paging<Frame>::Ending& e) {
              Ending ending{e.load == Paging<Frame>::Load::First ? Load::FirstEntries : Load::NextEntries};
              ending.changed = e.changed || std::exchange(headTaken_, false);
              ending.message = e.message;
              tell(ending);
            }),
      followed_(peopleRules(),
                [this](const PageRequest& r, People::Done done) { fetchPeople(PeopleKind::Followed, r, std::move(done)); },
                [this](const People::Ending& e) {
                  Ending ending{e.load == People::Load::First ? Load::FirstPeople : Load::NextPeople, PeopleKind::Followed};
                  ending.changed = e.changed;
                  ending.message = e.message;
                  tell(ending);
                }),
      followers_(peopleRules(),
                 [this](const PageRequest& r, People::Done done) { fetchPeople(PeopleKind::Followers, r, std::move(done)); },
                 [this](const People::Ending& e) {
                   Ending ending{e.load == People::Load::First ? Load::FirstPeople : Load::NextPeople, PeopleKind::Followers};
                   ending.changed = e.changed;
                   ending.message = e.message;
                   tell(ending);
                 }) {
  if (currentUser_.empty()) currentUser_ = Session::current().login().resultServerCurrentId();
  // Id and name fall back separately: a person with an id but no name keeps his id and takes the
  // name from the entry. With neither given the id stays empty, and the loading methods then ask
  // the server nothing.
  blogid_ = person && !person->userid().empty() ? person->userid() : (status ? status->userid : "");
  name_ = person && !person->username().empty() ? person->username() : (status ? status->username : "");
}

void UserBlog::tell(Ending ending) const {
  if (listener_) listener_(ending);
}

std::string UserBlog::title() const { return name_ + " " + platform::localizedString("Work in Weibo"); }

// acting_ is a counter because reminders and deletions may overlap, while a second follow or probe
// is refused and needs only a flag.
bool UserBlog::loading() const {
  return days_.loading() || followed_.loading() || followers_.loading() || probing_ || following_ || acting_ > 0;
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
  // The text is kept even for a number not handled above, so relation_ is set but
  // nextFollowRequest() finds no request for it. A null status is stored as empty text, which
  // differs from no answer yet.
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

// Returns true only when a request went out; the outcome comes later as a Follow ending. It
// refuses while the relation offers no request, while another follow is running, or when no id is
// known.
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
      // Set locally so that the next press asks for the opposite even if the reload below fails:
      // after adding, "3" leads to cancelAttention, and after cancelling, "1" leads to
      // addAttention.
      relation_ = add ? "3" : "1";
      button_.title = platform::localizedString(add ? "Cancel attention" : "Add attention");
      ending.message = platform::localizedString(add ? "Add attention success" : "Cancel attention success");
      ending.changed = true;
      // His followers changed by one: his counts (and the relation in the
      // server's words) are asked again before the page is told, so the
      // header shows them at once. Failing that, the change still stands.
      following_ = true;
      server_.firstPage(blogid_, [this, ending](const platform::Result<UserBlogPageReply>& reply) {
        following_ = false;
        if (reply) {
          takeRelation(reply->status);
          takeUserInfo(reply->userInfo);
        }
        tell(ending);
      });
      return;
    }
    // Any other answer changes nothing and says nothing.
    tell(ending);
  });
  return true;
}

// ---- Counts -----------------------------------------------------------------------

std::string UserBlog::countText(const Value& value) {
  // For example, 12 and 12.0 both give "12", while 12.5 gives empty text.
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) {
    const double n = value.get<double>();
    return n == static_cast<double>(static_cast<long long>(n)) ? std::to_string(static_cast<long long>(n)) : "";
  }
  if (!value.is_string()) return "";
  const std::string text = value.get<std::string>();
  if (text.empty()) return "";
  // One character that is not a digit rejects the whole text, so "12a" and "-3" give nothing. The
  // unsigned char matters because std::isdigit is undefined for negative values other than EOF.
  for (unsigned char c : text)
    if (!std::isdigit(c)) return "";
  return text;
}

void UserBlog::takeUserInfo(const Value& userInfo) {
  // Kept whole because follow() later reads the person's userid from it.
  userInfo_ = userInfo;
  // A missing key, or an answer that is not an object, reads as null and so gives an empty count
  // instead of keeping the old one.
  auto count = [&](const char* key) { return countText(userInfo.is_object() ? userInfo.value(key, Value()) : Value()); };
  blogCount_ = count("blogCount");
  attentionCount_ = count("attentionCount");
  attentionMeCount_ = count("attentionMeCount");
  // Only "1" selects the feminine captions; a missing or different value gives the masculine ones.
  her_ = platform::stringOf(userInfo, "sex") == "1";
}

std::string UserBlog::concernCaption() const { return platform::localizedString(her_ ? "Her Concern" : "His Concern"); }

std::string UserBlog::concernedCaption() const {
  return platform::localizedString(her_ ? "Concern Her" : "Concern Him");
}

// ---- Days --------------------------------------------------------------------------

std::optional<size_t> UserBlog::indexOf(const MyWeiboCellFrame* frame) const {
  // Compares addresses only and never reads through the given pointer, so a day that has left the
  // rows simply gives no index.
  const auto& rows = days_.rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].get() == frame) return i;
  return std::nullopt;
}

// The paging rules keep a list's end across a reload of its first page, so without this call a
// list that once ran out would not offer its footer again.
void UserBlog::showing() {
  days_.offerAgain();
  followed_.offerAgain();
  followers_.offerAgain();
}


void UserBlog::loadFirstPage() {
  if (blogid_.empty()) {
    // Nobody to show: nothing is asked, the header stops.
    tell({Load::FirstEntries});
    return;
  }
  days_.loadFirst();
}

// Reads one page of days in two steps: the reply is checked and its header taken first, then the
// rows are laid out in the background and handed to done. The job works on copies of the page and
// the user id and reaches this object through a weak handle.
void UserBlog::fetchDays(const PageRequest& request, Paging<Frame>::Done done) {
  // The serial and the first-page mark are copied because the request is only a reference and the
  // reply may come after it is gone.
  auto read = [this, serial = request.serial, first = request.first,
               done = std::move(done)](const platform::Result<UserBlogPageReply>& reply) {
    if (!reply) return done(reply.error());
    // A reply overtaken by a newer load must not overwrite the relation and counts that the newer
    // one brought.
    if (first && days_.isCurrent(serial)) {
      // How the user stands to him and his counts, whatever the days.
      takeRelation(reply->status);
      takeUserInfo(reply->userInfo);
      // Lets the ending report a change even when the reply has no days, since the header was
      // still updated.
      headTaken_ = true;
    }
    if (!reply->hasDays)
      return done(platform::Error(platform::Error::Code::BadReply, platform::localizedString("NoEntriesInReply")));
    // The rows are laid out on the micro-blog's worker, as the days were read.
    Background::run(
        weak_.weak(), [page = reply->page, user = currentUser_] { return MyTimeline::framesOf(page, user); },
        [done](UserBlog&, Page<Frame> frames) { done(std::move(frames)); });
  };
  if (request.first) server_.firstPage(blogid_, std::move(read));
  else server_.nextPage(blogid_, request.cursor, std::move(read));
}

// ---- Segments ------------------------------------------------------------------------

UserBlog::Choice UserBlog::choose(int segment) {
  // Choosing the segment already shown, or one out of range, changes nothing. Going 0, 1, 0, 1
  // gives SwitchedFirstTime, Switched, Switched.
  if (segment < 0 || segment > 2 || segment == segment_) return Choice::Nothing;
  segment_ = segment;
  // For segment 0 this refers to isTwo_, but the next line returns before it is read or written.
  bool& loaded = segment == 1 ? isOne_ : isTwo_;
  if (segment == 0 || loaded) return Choice::Switched;
  // Marked at the choice and not when the people arrive, so coming back after a failed first load
  // still answers Switched.
  loaded = true;
  return Choice::SwitchedFirstTime;
}

// ---- People ------------------------------------------------------------------------------

void UserBlog::loadFirstPeople(PeopleKind kind) {
  if (blogid_.empty()) {
    tell({Load::FirstPeople, kind});
    return;
  }
  list(kind).loadFirst();
}

bool UserBlog::loadNextPeople(PeopleKind kind) { return !blogid_.empty() && list(kind).loadNext(); }

void UserBlog::fetchPeople(PeopleKind kind, const PageRequest& request, People::Done done) {
  // The first page is asked as page 1 whatever the request's index says. People have no cursor,
  // hence the nullopt handed to done.
  server_.peoplePage(kind, blogid_, request.first ? 1 : request.pageindex,
                     [done = std::move(done)](const platform::Result<AttentionPage>& page) {
                       if (!page) return done(page.error());
                       done(Page<AttentionModel::Ptr>{page->people, page->ishavenext, std::nullopt});
                     });
}

// The closed check comes first, so even the user's own blog leads to ClosedBlog when it is not
// open. His own open blog leads to the tab if the drawer is on the stack and otherwise nowhere; an
// empty currentUser matches nobody.
UserBlog::Destination UserBlog::route(const BlogState& state, const AttentionModel::Ptr& person,
                                      const std::string& currentUser, bool drawerOnStack) {
  if (!state.open()) return ClosedBlog{state.status, person->userid(), person->username()};
  if (!currentUser.empty() && person->userid() == currentUser) {
    if (drawerOnStack) return OwnBlogTab{};
    return std::monostate{};
  }
  return Blog{person};
}

// Asks the state of the row's blog before choosing a destination. One probe runs at a time, so a
// second tap is refused until the first is answered.
bool UserBlog::open(PeopleKind kind, size_t index) {
  const auto& rows = list(kind).rows();
  if (probing_ || index >= rows.size() || rows[index]->userid().empty()) return false;
  // The person is held through the probe, so the destination stays the row that was tapped even if
  // the list is reloaded meanwhile.
  AttentionModel::Ptr person = rows[index];
  probing_ = true;
  server_.probe(person->userid(), [this, kind, person](const platform::Result<BlogState>& status) {
    probing_ = false;
    Ending ending{Load::Probe, kind};
    if (!status) {
      ending.message = platform::localizedString("Error,Please try again!");
      if (!status.error().message().empty()) ending.message += " " + status.error().message();
    } else {
      // The stack is asked when the answer arrives, not at the tap; with no callback set, the
      // drawer counts as absent.
      ending.destination = route(*status, person, currentUser_, drawerOnStack && drawerOnStack());
    }
    tell(ending);
  });
  return true;
}

// ---- Actions on a day --------------------------------------------------------------------

bool UserBlog::remind(const MyWeiboCellFrame* day) {
  // Only a day still among the rows can be reminded. Its pointer is returned in the ending as an
  // identity and is not read here after the request, since the rows may have changed by then.
  const auto index = indexOf(day);
  if (!index || blogid_.empty()) return false;
  ++acting_;
  server_.remind(days_.rows()[*index]->status(), blogid_, [this, day](const platform::Result<void>& sent) {
    --acting_;
    Ending ending{Load::Remind};
    ending.day = day;
    ending.sent = sent.ok();
    ending.message = EntryActions::reminderWords(ending.sent);
    tell(ending);
  });
  return true;
}

// The whole result, failure included, goes to MyTimeline to be read and worded. The rows are not
// touched here; the listener learns the outcome from the ending.
void UserBlog::deleteComment(const Reply& comment) {
  ++acting_;
  server_.deleteComment(comment, [this](const platform::Result<DeleteStatus>& answer) {
    --acting_;
    Ending ending{Load::Delete};
    ending.deleted = MyTimeline::readDelete(answer);
    ending.message = MyTimeline::deleteWords(ending.deleted);
    tell(ending);
  });
}

}  // namespace nimbra::microblog
