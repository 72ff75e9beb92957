#include "shell/AccountModel.h"

#include <algorithm>

#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"

namespace nimbra {

using platform::Error;
using platform::Result;
using platform::Value;

namespace {

std::string text(const Value& row, const char* key) { return platform::stringOf(row, key); }

}  // namespace

AccountModel::AccountModel() = default;

AccountModel::~AccountModel() {
  // A cancel may end a call at once: its completion must find nobody.
  weakFactory_.invalidateWeakPtrs();
  observer_ = nullptr;
  for (uint64_t call : listCalls_) ShellServer::cancel(call);
}

std::string AccountModel::accountKey(const Value& account) {
  const std::string userid = text(account, "userid");
  return userid.empty() ? text(account, "id") : userid;
}

// ---------------------------------------------------------------------------
// The list

void AccountModel::load() {
  auto weak = weakFactory_.weak();
  auto call = std::make_shared<uint64_t>(0);
  *call = server_.loadRelatedAccounts([weak, call](Result<ShellServer::RelatedAccounts> answer) {
    AccountModel* model = weak.get();
    if (!model) return;
    std::erase(model->listCalls_, *call);
    model->takeList(std::move(answer));
  });
  // A call may have ended already (an address the client cannot send to).
  if (*call) listCalls_.push_back(*call);
}

void AccountModel::takeList(Result<ShellServer::RelatedAccounts> answer) {
  if (!answer) {
    if (!answer.error().is(Error::Code::Cancelled) && observer_) observer_->accountListFailed(answer.error().message());
    return;
  }
  if (!answer->refusal.empty()) return;
  merge(answer->accounts);
}

void AccountModel::updateDataToTable(const Value& reply) {
  if (!text(reply, "error").empty()) return;
  std::vector<Value> accounts;
  if (reply.is_object() && reply.contains("users") && reply["users"].is_array())
    for (const Value& account : reply["users"])
      if (account.is_object()) accounts.push_back(account);
  merge(accounts);
}

void AccountModel::merge(const std::vector<Value>& accounts) {
  for (const Value& account : accounts) {
    // The first row with the same "userid", else the first with the same
    // "id"; a missing or empty value matches nothing.
    auto sameMember = [&account](const char* key) {
      const std::string value = text(account, key);
      return [value, key](const Value& row) { return !value.empty() && text(row, key) == value; };
    };
    auto it = std::find_if(rows_.begin(), rows_.end(), sameMember("userid"));
    if (it == rows_.end()) it = std::find_if(rows_.begin(), rows_.end(), sameMember("id"));
    if (it != rows_.end())
      *it = account;
    else
      rows_.push_back(account);
  }
  moveTickToCurrent();
  if (observer_) observer_->accountsChanged();
}

void AccountModel::moveTickToCurrent() {
  // The tick goes back to the account the session runs under.
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (text(rows_[i], "iscur") == "1") {
      ticked_ = static_cast<int>(i);
      selectAccount_ = accountKey(rows_[i]);
    }
  }
}

bool AccountModel::pick(int row) {
  if (switching_) return false;
  if (ticked_ && *ticked_ == row) return false;
  ticked_ = row;
  // The next silent re-login tells the screens to fetch the user again.
  Session::current().flow().setIsChangeAccount(true);
  if (observer_) observer_->accountsChanged();
  return true;
}

// ---------------------------------------------------------------------------
// The switch

bool AccountModel::hasTickedAccount() const {
  return ticked_ && *ticked_ >= 0 && static_cast<size_t>(*ticked_) < rows_.size() &&
         !accountKey(rows_[*ticked_]).empty();
}

bool AccountModel::beginSwitch() {
  if (switching_) return false;
  switching_ = true;
  return true;
}

bool AccountModel::switchAccounts(SwitchDone done) {
  if (!ticked_ || *ticked_ < 0 || static_cast<size_t>(*ticked_) >= rows_.size()) {
    switching_ = false;
    return false;
  }
  switching_ = true;
  const size_t row = static_cast<size_t>(*ticked_);
  const Value target = rows_[row];
  selectAccount_ = accountKey(target);
  auto weak = weakFactory_.weak();
  const ShellServer server = server_;
  (void)server_.changeAccount(selectAccount_, [weak, server, row, target, done](Result<void> switched) {
    auto& data = Session::current();
    if (switched && text(target, "userid").empty()) {
      // The silent re-login reaches such an account by its name and the
      // client key the chat server gave.
      data.login().setLoginID(text(target, "name"));
      data.login().setLoginPassword(data.identity().clientKeyValua());
    }
    // The session's modules are read again whatever the switch gave.
    (void)server.loadModules([weak, row, switched, done](Result<ServerReply> modules) {
      if (modules) Session::current().analysisWithLoginReply(*modules);
      AccountModel* model = weak.get();
      if (model) model->switching_ = false;
      if (!switched) {
        const std::string own = platform::localizedString("Switch account error", "");
        const std::string& server = switched.error().message();
        const bool serverWords = switched.error().is(Error::Code::ServerError) && !server.empty();
        done(Error(switched.error().code(), serverWords ? own + " " + server : own));
        return;
      }
      if (model) model->switched(row);
      done({});
    });
  });
  return true;
}

void AccountModel::switched(size_t row) {
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i]["iscur"] = i == row ? "1" : "0";
  ticked_ = static_cast<int>(row);
  selectAccount_ = accountKey(rows_[row]);
}

}  // namespace nimbra
