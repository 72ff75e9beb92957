#include "home/centre/CentreModel.h"

#include <utility>

#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/Strings.h"

namespace nimbra::centre {

using platform::Result;
using platform::Value;

namespace {

bool cancelled(const platform::Error& error) { return error.is(platform::Error::Code::Cancelled); }

}  // namespace

CentreModel::~CentreModel() {
  // A cancel may end a call at once: its completion must find nobody.
  weakFactory_.invalidateWeakPtrs();
  CentreServer::cancel(std::exchange(userCall_, 0));
  CentreServer::cancel(std::exchange(signStateCall_, 0));
  CentreServer::cancel(std::exchange(signCall_, 0));
  cancelAll(countCalls_);
  cancelAll(badgeCalls_);
}

void CentreModel::cancelAll(std::set<uint64_t>& calls) {
  for (uint64_t call : std::exchange(calls, {})) CentreServer::cancel(call);
}

// ---------------------------------------------------------------------------
// The user

template <class T>
void CentreModel::newest(uint64_t CentreModel::*call, uint64_t CentreModel::*serial,
                         const std::function<uint64_t(CentreServer::Done<T>)>& start,
                         std::function<void(CentreModel&, const Result<T>&)> take) {
  const uint64_t mine = ++(this->*serial);
  CentreServer::cancel(std::exchange(this->*call, 0));
  auto weak = weakFactory_.weak();
  auto out = std::make_shared<Out>();
  const uint64_t id = start([weak, call, serial, mine, out, take = std::move(take)](Result<T> answer) {
    out->ended = true;
    CentreModel* model = weak.get();
    if (!model || mine != model->*serial) return;
    model->*call = 0;
    if (!answer && cancelled(answer.error())) return;
    take(*model, answer);
  });
  if (!out->ended) this->*call = id;
}

void CentreModel::loadUser() {
  newest<User>(
      &CentreModel::userCall_, &CentreModel::userSerial_,
      [this](CentreServer::Done<User> done) { return server_.loadUser(std::move(done)); },
      [](CentreModel& model, const Result<User>& answer) { model.takeUser(answer); });
}

void CentreModel::takeUser(const Result<User>& answer) {
  if (!answer) {
    if (onUser) onUser(answer.error());
    return;
  }
  const User& user = *answer;
  Session& data = Session::current();
  data.login().setResultServerCurrentId(user.id);
  data.login().setResultServerCurrentName(user.name);
  data.login().setResultServerHeaderUrl(data.avatarURL(user.headerpic).render(""));
  // The directory's record of the user, and the colleagues and
  // subordinates it picks, follow the id.
  auto lists = services::Registry::get<services::PersonLists>();
  auto directory = services::Registry::get<services::DirectoryServices>();
  if (auto me = lists ? lists->myPersonMode() : nullptr; me && directory) directory->setUId(*me, user.id);
  if (lists) lists->getWorkMateArrayAndsubordinateArrayWithmyID(user.id, false);
  if (onUser) onUser(Result<void>());
}

// ---------------------------------------------------------------------------
// Signing

void CentreModel::loadSignState() {
  newest<SignState>(
      &CentreModel::signStateCall_, &CentreModel::signStateSerial_,
      [this](CentreServer::Done<SignState> done) { return server_.loadSignState(std::move(done)); },
      [](CentreModel& model, const Result<SignState>& answer) {
        // A state that did not come leaves the one shown.
        if (!answer) return;
        model.signState_ = *answer;
        if (model.onSignState) model.onSignState();
      });
}

bool CentreModel::sign(SignAction action, const Position& where) {
  if (signCall_) return false;
  auto weak = weakFactory_.weak();
  auto out = std::make_shared<Out>();
  const uint64_t call = server_.sign(action, where, [weak, out](Result<SignAnswer> answer) {
    out->ended = true;
    CentreModel* model = weak.get();
    if (!model) return;
    model->signCall_ = 0;
    if (!answer && cancelled(answer.error())) return;
    if (answer && !answer->signName.empty()) {
      SignState state = model->signState_.value_or(SignState{true, ""});
      state.signName = answer->signName;
      model->signState_ = state;
    }
    if (model->onSigned) model->onSigned(answer);
  });
  // A completion that ran inside sign() has already cleared the way.
  if (!out->ended) signCall_ = call;
  return true;
}

// ---------------------------------------------------------------------------
// Counts

void CentreModel::track(std::set<uint64_t>& calls, const std::shared_ptr<Out>& out) {
  out->listed = !out->ended;
  if (out->listed) calls.insert(out->id);
}

void CentreModel::loadCounts(const std::vector<std::string>& categories, const std::string& userId) {
  dropCounts();
  const uint64_t serial = countSerial_;
  auto weak = weakFactory_.weak();
  auto heard = [weak, serial](std::string category, std::shared_ptr<Out> out) {
    return [weak, serial, category = std::move(category), out](Result<std::string> answer) {
      out->ended = true;
      CentreModel* model = weak.get();
      if (!model || serial != model->countSerial_) return;
      if (out->listed) model->countCalls_.erase(out->id);
      if (!answer && cancelled(answer.error())) return;
      if (model->onCount) model->onCount(category, answer);
    };
  };
  for (const std::string& category : categories) {
    if (category.empty()) continue;
    auto out = std::make_shared<Out>();
    out->id = server_.loadCategoryCount(category, "", heard(category, out));
    track(countCalls_, out);
  }
  if (userId.empty()) return;
  auto out = std::make_shared<Out>();
  out->id = server_.loadBlogCount(userId, heard(CentreServer::kBlogCategory, out));
  track(countCalls_, out);
}

void CentreModel::dropCounts() {
  ++countSerial_;
  cancelAll(countCalls_);
}

void CentreModel::loadBadges(const Value& modules) {
  const uint64_t serial = ++badgeSerial_;
  cancelAll(badgeCalls_);
  if (!modules.is_array()) return;
  auto weak = weakFactory_.weak();
  for (const Value& module : modules) {
    auto out = std::make_shared<Out>();
    out->id = server_.loadModuleCount(
        platform::stringOf(module, "module"), platform::stringOf(module, "scope"),
        [weak, serial, module, out](Result<std::optional<long long>> answer) {
          out->ended = true;
          CentreModel* model = weak.get();
          if (!model || serial != model->badgeSerial_) return;
          if (out->listed) model->badgeCalls_.erase(out->id);
          if (!answer && cancelled(answer.error())) return;
          if (model->onBadge) model->onBadge(module, answer);
        });
    track(badgeCalls_, out);
  }
}

}  // namespace nimbra::centre
