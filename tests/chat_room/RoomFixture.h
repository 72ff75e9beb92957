#pragma once
// A room's information page over a chat engine of its own: the
// conversation fixture (the user "wang", a directory of colleagues, the
// engine's stanzas recorded, real store files) with a dozen more
// colleagues in the directory and the room list of the chat server naming
// the rooms "r1" (a discussion) and "g1" (a group "wang" created) and
// "g2" (a group "li" created).
#include <string>
#include <vector>

#include "chat/room/GroupInfoViewController.h"
#include "chat/room/models/RoomInfoModel.h"
#include "platform/ui/ActionSheet.h"
#include "platform/base/Value.h"
#include "platform/xmpp/Stanza.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {

class RoomFixture : public ChatScreenFixture {
 protected:
  void SetUp() override {
    ChatScreenFixture::SetUp();
    // The directory's table is replaced as a whole: the fixture's four again.
    std::string people = R"({"ID": 1, "Name": "王一", "PYName": "wy", "loginid": "wang"},)"
                         R"({"ID": 2, "Name": "李二", "PYName": "le", "loginid": "li"},)"
                         R"({"ID": 3, "Name": "赵三", "PYName": "zs", "loginid": "zhao"},)"
                         R"({"ID": 4, "Name": "孙四", "PYName": "ss", "loginid": "sun"})";
    for (int i = 5; i <= 16; ++i) {
      if (!people.empty()) people += ",";
      people += R"({"ID": )" + std::to_string(i) + R"(, "Name": "同事)" + std::to_string(i) +
                R"(", "PYName": "t", "loginid": "p)" + std::to_string(i) + R"("})";
    }
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(
        platform::Value::parse(R"({"timestamp": "2", "data": [)" + people + "]}")));
    listRooms(
        "<room id='r1' name='项目组|||li' type='room' jointime='1765591200'>"
        "<users><user loginid='li'/><user loginid='wang'/><user loginid='zhao'/></users></room>"
        "<room id='g1' name='周会|||wang' type='group' jointime='1765591200'>"
        "<users><user loginid='wang'/><user loginid='li'/></users></room>"
        "<room id='g2' name='读书会|||li' type='group' jointime='1765591200'>"
        "<users><user loginid='li'/><user loginid='wang'/></users></room>");
    sink->sent.clear();
    sink->iqs.clear();
  }
  void listRooms(const std::string& rooms) {
    auto reply = platform::Stanza::parse("<iq type='result'><rooms>" + rooms + "</rooms></iq>");
    ASSERT_TRUE(reply);
    chat->xmppStreamDidReceiveIQ(*reply);
  }
  // Login ids "p5" … of the extra colleagues.
  static std::vector<std::string> colleagues(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) ids.push_back("p" + std::to_string(5 + i));
    return ids;
  }
  static chat::RoomInfoModel::Room roomR1() { return {"r1", "项目组", "room", "li", {"li", "wang", "zhao"}}; }
  static chat::RoomInfoModel::Room groupG1() { return {"g1", "周会", "group", "wang", {"wang", "li"}}; }
  static chat::RoomInfoModel::Room groupG2() { return {"g2", "读书会", "group", "li", {"li", "wang"}}; }

  // The iqs sent whose query is in `ns`, in order.
  std::vector<platform::Stanza> iqsIn(const std::string& ns) {
    std::vector<platform::Stanza> out;
    for (const auto& s : sink->sent)
      if (s.name() == "iq" && s.child("query", ns)) out.push_back(s);
    return out;
  }
  static constexpr const char* kRoomAdmin = "http://jabber.org/protocol/muc/room";
};

// The same with the session online (room actions are sent only then), the
// clock at the rooms' join time and a request time-out of 20 s.
class OnlineRoomFixture : public RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    platform::Clock::useVirtual(1765591200);
    Session::current().settings().setServerTimeOut("20");
    im::EngineParts::session(*chat).isLogined = true;
  }
  void TearDown() override {
    RoomFixture::TearDown();
    platform::Clock::useReal();
  }
  // The page's quit or dissolve button, confirmed on its sheet.
  void confirmDeparture(const std::shared_ptr<chat::GroupInfoViewController>& page) {
    page->departureButton()->sendActions(platform::ControlEvent::TouchUpInside);
    settle();
    auto sheet = platform::ActionSheet::visibleSheet();
    ASSERT_TRUE(sheet);
    sheet->pressButton(sheet->destructiveButtonIndex());
    settle();
  }
};

}  // namespace nimbra::test
