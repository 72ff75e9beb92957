// A room's conversation names its writers by the directory as it is when
// the rows are shown: texts a colleague wrote before the user's first
// directory sync show his name once the directory has him.
#include <gtest/gtest.h>

#include "chat/conversation/MessageCell.h"
#include "platform/ui/Label.h"
#include "tests/chat_room/RoomFixture.h"

namespace nimbra::test {
namespace {

class RoomWriters : public RoomFixture {
 protected:
  MessageView::Ptr openGroup() {
    auto s = screen();
    s->setToJID(room("g2"));
    s->setChatType(im::kChatGroup);
    s->setCurrentlyUser("wang");
    s->setGroupName("读书会");
    s->setIsRegister(false);
    push(s);
    return s;
  }
  std::vector<std::string> names(const MessageView::Ptr& s) {
    std::vector<std::string> out;
    for (int row = 0; row < static_cast<int>(s->conversation()->rows().size()); ++row)
      if (auto cell = cellAt(s, row)) out.push_back(cell->name ? cell->name->text() : "(no label)");
    return out;
  }
};

// The rows kept no name for a writer the directory did not know yet (the
// name was read once, when the text was stored): three grey avatars with
// no names, for good.
TEST_F(RoomWriters, TextsFromBeforeTheDirectoryKnewTheWriterShowHisNameOnceItDoes) {
  for (const char* time : {"2026-12-13 09:00:00", "2026-12-13 09:00:01", "2026-12-13 09:00:02"})
    chat->receive(im::ReceivedMessage{.from = "g2", .chatType = im::kChatGroup, .sender = "newcomer", .time = time,
                                      .groupName = "读书会", .creator = "li", .members = {"li", "wang", "newcomer"},
                                      .text = "早"});
  {
    auto before = openGroup();
    ASSERT_EQ(before->conversation()->rows().size(), 3u);
    EXPECT_EQ(names(before), (std::vector<std::string>{"", "", ""}));
    stack->popViewController(false);
    settle();
  }
  // The directory's sync brings him.
  ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(platform::Value::parse(
      R"({"timestamp": "3", "data": [{"ID": 1, "Name": "王一", "PYName": "wy", "loginid": "wang"},)"
      R"({"ID": 2, "Name": "李二", "PYName": "le", "loginid": "li"},)"
      R"({"ID": 20, "Name": "新同事", "PYName": "xts", "loginid": "newcomer"}]})")));
  auto after = openGroup();
  EXPECT_EQ(names(after), (std::vector<std::string>{"新同事", "新同事", "新同事"}));
  // A later text of his is named as it comes.
  chat->receive(im::ReceivedMessage{.from = "g2", .chatType = im::kChatGroup, .sender = "newcomer",
                                    .time = "2026-12-13 09:01:00", .groupName = "读书会", .creator = "li",
                                    .members = {"li", "wang", "newcomer"}, .text = "在吗"});
  settle();
  EXPECT_EQ(names(after), (std::vector<std::string>{"新同事", "新同事", "新同事", "新同事"}));
}

}  // namespace
}  // namespace nimbra::test
