#pragma once
// The account switch without its views: the related accounts, the tick and
// the switch with its two calls. AccountView lays out the list over it,
// forwards the taps and shows what it says; tests drive it alone.
//
// The list only grows: each answer's accounts replace the rows with the
// same key ("userid", else "id"; an empty value matches nothing), new ones
// are appended, and an account the server no longer lists stays while the
// model lives. Each answer moves the tick to the account the server marks
// current ("iscur" "1"). An answer with the server's "error" changes
// nothing; a list that failed leaves the rows and says why.
//
// The switch asks the server to move the session ("chgaccount" with the
// ticked account's key), then reads the session's modules again whatever
// that gave. Only a confirmed switch changes the login: an account without
// "userid" is reached by the silent re-login with its name and the chat
// server's client key, so those become the login's id and password; the
// switched row becomes the current one. The calls of a switch run to their
// end even when the model goes first, and the switch's completion always
// runs once: the session is the server's, whoever still looks.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "shell/ShellServer.h"

namespace nimbra {

class AccountModel {
 public:
  class Observer {
   public:
    virtual ~Observer() = default;
    // The rows or the tick changed.
    virtual void accountsChanged() = 0;
    // The list could not be loaded, in words (never for a cancelled call).
    virtual void accountListFailed(const std::string& words) = 0;
  };

  // The switch ended: success, or the words the user reads.
  using SwitchDone = std::function<void(platform::Result<void>)>;

  AccountModel();
  ~AccountModel();
  AccountModel(const AccountModel&) = delete;
  AccountModel& operator=(const AccountModel&) = delete;

  void setObserver(Observer* observer) { observer_ = observer; }

  // An account's key: its "userid" when not empty, else its "id".
  static std::string accountKey(const platform::Value& account);

  // ---- The list ----
  const platform::Value& rows() const { return rows_; }
  // The ticked row, if any.
  const std::optional<int>& tickedRow() const { return ticked_; }
  // The key of the current account (of the switch's target during one).
  const std::string& selectAccount() const { return selectAccount_; }

  // Asks for the related accounts; the answer is merged.
  void load();
  // Merges a list reply as the server sent it (nothing for one with an
  // "error", and nothing but the tick for one without "users").
  void updateDataToTable(const platform::Value& reply);
  void merge(const std::vector<platform::Value>& accounts);

  // The user picks a row: the tick moves there and the next silent
  // re-login tells the screens to fetch the user again. False when nothing
  // changed (a switch runs, or the row is ticked already).
  bool pick(int row);
  // The screen went away: no row is ticked.
  void clearTick() { ticked_.reset(); }

  // ---- The switch ----
  bool isSwitching() const { return switching_; }
  // A row is ticked whose account has a key.
  bool hasTickedAccount() const;
  // Marks the switch as begun (the screen then covers itself); false while
  // one runs.
  bool beginSwitch();
  // Runs the switch to the ticked account. False, with `done` never run
  // and the switch ended, when no row is ticked. The failure's message is
  // what the user reads: the text of "Switch account error", followed by
  // the server's own words when it gave some.
  bool switchAccounts(SwitchDone done);

 private:
  void takeList(platform::Result<ShellServer::RelatedAccounts> answer);
  void moveTickToCurrent();
  void switched(size_t row);

  Observer* observer_ = nullptr;
  ShellServer server_;
  platform::Value rows_ = platform::Value::array();
  std::optional<int> ticked_;
  std::string selectAccount_;
  bool switching_ = false;
  // The list loads out now (each merges when it comes).
  std::vector<uint64_t> listCalls_;
  platform::WeakPtrFactory<AccountModel> weakFactory_{this};
};

}  // namespace nimbra
