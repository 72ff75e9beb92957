#pragma once
// What the chat home decides, without views: the tab shown and its title,
// the group list's rows and height, the unread badge, the people ticked for
// a discussion group and what OK does with them, and the short time text
// of a recent chat. The screen (PersonListViewController) lays out views
// from it and forwards events to it; tests drive it with plain tables.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "directory/QuelorPersonMode.h"
#include "im/ChatTypes.h"
#include "im/MessageBody.h"
#include "im/RoomList.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::im {

// Text keys of the chat home. The title names our own chat, not any
// other messaging product.
namespace chathome {
inline constexpr const char* kTitle = "Chat";
inline constexpr const char* kTitleOnline = "Chat(Online)";
inline constexpr const char* kTitleOffline = "Chat(Offline)";
inline constexpr const char* kPeoples = "Peoples";
inline constexpr const char* kAll = "All";
inline constexpr const char* kGroupsDiscussion = "Groups Discussion";
inline constexpr const char* kDiscussion = "Discussion";
inline constexpr const char* kCreating = "Ready to start a group chat...";
inline constexpr const char* kNotYourself = "Can't chat with yourself";
inline constexpr const char* kNoLoginId = "This colleague has no chat account";
}  // namespace chathome

class ChatHomeModel {
 public:
  // ---- tabs and title ------------------------------------------------------
  static constexpr int kRecent = 0, kContacts = 1, kOrganisation = 2, kGroups = 3;
  static constexpr double kBarHeight = 44;
  // The title's reserve: a tab switch, and a row chosen in the group list.
  static constexpr double kReserveSwitch = 142, kReserveRow = 124;

  int theSelect = kRecent;
  // The row chosen in the groups tab's list: 0 all, 1 groups, 2 discussions.
  int groupTheSelect = 0;
  // True while the group list is open.
  bool hidepopover = false;
  // The contact group chosen last on tab 1, the row chosen last on tab 3.
  std::string titleName, groupTitle;
  // The contacts tab's group names (the list's rows on tab 1).
  std::vector<std::string> linkmanArr;

  // A switch to tab `k`: refused (false) while the group list is open.
  bool switchTab(int k);
  // Whether tab `k` has the group list under its title (1 and 3).
  static bool hasGroupList(int k) { return k == kContacts || k == kGroups; }
  // The title of the current tab: the chosen group on tabs 1 and 3 (or
  // "Peoples" / "All"), the session state on the others.
  std::string titleText(bool online) const;
  static std::string sessionTitle(bool online);
  // Where a title `textWidth` × `textHeight` stands in a bar `width` wide:
  // centred when narrower than width − reserve, else cut to that width
  // from x = 54.
  static platform::Rect titleFrame(double width, double textWidth, double textHeight, double reserve);
  // The session title's own frame on tabs 0 and 2.
  static platform::Rect sessionTitleFrame(double width) { return {56, 0, width - 112, kBarHeight}; }

  // ---- why chat is offline ------------------------------------------------------
  // The words the chat home shows under its title bar while the session is
  // offline for a reason it gave (the account signed in elsewhere, the
  // server cannot be reached, the login was refused): "" while none stands.
  std::string sessionNotice;
  // The session came online (the words go) or went offline saying
  // `reason` ("" when it said none: a lost stream that comes back by itself).
  void sessionChanged(bool online, const std::string& reason) { sessionNotice = online ? "" : reason; }
  // A reconnect from the title began: the last attempt's words go (a new
  // failure brings its own).
  void reconnecting() { sessionNotice.clear(); }

  // ---- the group list --------------------------------------------------------
  static constexpr double kListRowHeight = 35;
  static constexpr double kListWidth = 190;
  // 35 a row up to five rows, 175 from six on (the list then scrolls).
  static double groupListHeight(size_t rows);
  // The groups tab's rows: "All (n)", "Groups Discussion (n)", "Discussion (n)".
  static std::vector<std::string> groupRows(size_t all, size_t groups, size_t discussions);
  // The contacts tab's names replace linkmanArr when they are its groups
  // (they hold the "Peoples" entry); false for any other list.
  bool takeContactGroups(const std::vector<std::string>& rows);
  // A row chosen on the current tab; false on a tab without a list.
  bool chooseRow(int row, const std::string& name);

  // ---- the unread badge ------------------------------------------------------
  // The sum of the recent chats' unread counts.
  static int64_t unreadTotal(const RecentRows& rows);
  // "" (no badge) for 0 or less, the number up to 99, "99+" from 100 on.
  static std::string badgeText(int64_t total);
  // Whether the open conversation hears the total: the chat home is not on
  // screen and the message just received (from `lastFrom`, its sender or
  // room) belongs to another conversation.
  static bool conversationHearsTotal(bool atPersonList, const std::string& lastFrom, const std::string& chatJID);

  // ---- the selection -----------------------------------------------------------
  // People ticked, in tick order, and the login ids of those who have one.
  std::vector<QuelorPersonModePtr> selectedPersonsArray;
  std::vector<std::string> selectLoginIdArr;
  bool selectViewShow = false;

  // Ticks `person`, or unticks him when his id is ticked already (every
  // entry of that id goes). True when he is ticked afterwards.
  bool addSelectedPerson(const QuelorPersonModePtr& person);
  std::vector<std::string> getSelectedPersonId() const;
  void removeSelectedPersonsWithId(int64_t id);
  // The count the bar shows: the ticked people with a login id.
  int count() const { return static_cast<int>(selectLoginIdArr.size()); }
  // Everything unticked (the bar went down).
  void clearSelection();

  // What OK does.
  struct Decision {
    enum Kind { Close, Single, Reuse, Create } kind = Close;
    std::string loginId;               // Single: the person
    std::string name;                  // Reuse, Create: the group's name
    std::vector<std::string> members;  // Reuse, Create: the members, the user included
    RoomRecord room;                   // Reuse: the group opened
  };
  using NameOf = std::function<std::string(const std::string& loginId)>;
  // No one: close. One: his single chat. More: the discussion group whose
  // members are exactly the ticked people and the user, else a new one.
  // The name joins the people's names with "、" (a login id stands in for
  // a name the directory does not know).
  Decision decide(const std::string& ownLogin, const std::vector<RoomRecord>& teams, const NameOf& nameOf) const;
  // The group of `teams` whose users are exactly `members` (order and
  // repeats aside); an empty group never matches.
  static std::optional<RoomRecord> reusableGroup(const std::vector<RoomRecord>& teams,
                                                 const std::vector<std::string>& members);

  // ---- opening chats -------------------------------------------------------------
  // Who opens a room the chat manager reports created.
  enum class RoomOpener { Delegate, Home, Nobody };
  static RoomOpener roomCreatedOpener(const std::string& style, bool isThisFile);

  // What the chat home sets on a conversation screen it opens; an unset
  // value is left as the screen has it.
  struct Opening {
    std::string toJID{}, chatType{};
    std::optional<std::string> currentlyUser{}, groupName{}, creator{};
    std::optional<std::vector<std::string>> members{};
    int allUnreadCount = 0;
    bool operator==(const Opening&) const = default;
  };
  // The single chat with `loginId`: addressed at the domain and resource of
  // the own JID `ownJID`, with the unread total. A tap on a person names
  // the user on the screen; the bar's OK (`fromBar`) does not.
  static Opening singleChat(const std::string& loginId, const std::string& ownJID, int64_t allUnread, bool fromBar);
  // The room `roomJid`: a group reopened shows its own name, creator (the
  // user when it names none) and members; a room just created, the name
  // being created, the user as creator and the members of the creation.
  static Opening roomChat(const std::string& roomJid, const std::string& ownJID, const RoomRecord* room,
                          const std::string& teamName, const std::vector<std::string>& creationMembers);

  // ---- time texts ---------------------------------------------------------------
  // The short time of a stored "yyyy-MM-dd HH:mm:ss" text at `now`: " HH:mm"
  // on the same day, "Yesterday", a weekday name within five days, else
  // "yy-MM-dd" (also for a future or unreadable time).
  static std::string intervalSinceNow(const std::string& time, double now);
};

}  // namespace nimbra::im
