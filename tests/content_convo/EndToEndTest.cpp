// A conversation with the demo server's person, driven by taps and typing
// as a user would: the waiting messages on opening, a text sent and
// answered on the next tick, a photo uploaded and posted, a post the server
// refuses marked failed and sent again with a tap. Set NIMBRA_RENDER_DIR to
// keep the PNG of the end.
#include "tests/content_convo/ConvoFixture.h"

#include <cstdlib>

#include "platform/ui/Render.h"

namespace convotest {
namespace {

using State = MessageChatRow::State;

class ConvoEndToEnd : public ConvoFixture {};

TEST_F(ConvoEndToEnd, TalkingWithTheDemoPerson) {
  host->photo = pictureBytes(true);
  open("2", "李四");
  // The person's waiting messages, with the person's picture.
  ASSERT_EQ(texts(), (std::vector<std::string>{"下午的项目例会改到三点半，地点不变。", "会议材料我已经放在共享目录里了。"}));
  EXPECT_EQ(page->targetHeader(), "http://127.0.0.1:" + std::to_string(server.port()) +
                                     "/downloadpic.do?sessionkey=" + data().login().resultServerSessionKey() +
                                     "&url=/avatars/2.png&module=12&scope=9");

  // A text, typed and sent with the return key.
  driver.tap(page->textField());
  ASSERT_TRUE(driver.typeText("明天上午十点可以吗？"));
  ASSERT_TRUE(driver.pressReturn());
  EXPECT_EQ(page->textField()->text(), "");
  settleRequests();
  auto sent = posts();
  ASSERT_EQ(sent.size(), 1u);
  std::vector<std::string> fields;
  for (const auto& [name, value] : sent[0].form) fields.push_back(name);
  // The OA server's fields in their order, then the message's key (which
  // a server that keeps no keys ignores).
  EXPECT_EQ(fields, (std::vector<std::string>{"method", "sessionkey", "module", "scope", "func", "detailid", "msg", "tag",
                                              "writekey"}));
  EXPECT_EQ(sent[0].paramOr("msg"), "明天上午十点可以吗？");
  EXPECT_EQ(sent[0].paramOr("detailid"), "2");
  EXPECT_EQ(sent[0].paramOr("tag"), "-3");
  EXPECT_EQ(page->messages().back().state(), State::Sent);
  EXPECT_TRUE(cellAt(2)->stateButton->isHidden());

  // The person answers; the next tick brings it.
  tick();
  EXPECT_EQ(texts().back(), "收到：明天上午十点可以吗？");

  // A photo from the album: uploaded, then posted with the upload's key.
  server.clearLog();
  driver.tap(page->photoButton());
  driver.tap(page->photoPopup()->viewWithTag(MessageChatViewController::kAlbumTag));
  settleRequests();
  auto log = server.requests();
  std::vector<std::string> methods;
  for (const auto& r : log)
    if (r.page() == "client.do") methods.push_back(r.paramOr("method"));
  EXPECT_EQ(methods, (std::vector<std::string>{"upload", "postjson"}));
  EXPECT_EQ(page->messages().back().type(), "image");
  EXPECT_EQ(page->messages().back().state(), State::Sent);

  // The server refuses a post: the row is marked; a tap sends it again.
  server.onMethod("postjson", [](const RecordedRequest&) { return Reply::json(Value{{"result", "0"}}); });
  driver.tap(page->textField());
  ASSERT_TRUE(driver.typeText("收到了吗？"));
  ASSERT_TRUE(driver.pressReturn());
  settleRequests();
  const size_t last = page->messages().size() - 1;
  ASSERT_EQ(page->messages()[last].state(), State::Failed);
  auto failedCell = cellAt(last);
  ASSERT_FALSE(failedCell->stateButton->isHidden());
  server.clearScripts();
  driver.tap(failedCell->stateButton);
  settleRequests();
  EXPECT_EQ(page->messages().size(), last + 1);
  EXPECT_EQ(texts().back(), "收到了吗？");
  EXPECT_EQ(page->messages().back().state(), State::Sent);
  EXPECT_TRUE(cellAt(last)->stateButton->isHidden());

  // Everything shown is in the store, in order.
  EXPECT_EQ(storedTexts("2"), texts());
  const auto kept = nimbra::server::sentMessages(server.demo(), "2");
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1].msgType, "image");
  EXPECT_EQ(kept[2].msg, "收到了吗？");

  page->textField()->resignFirstResponder();
  platform::Clock::advance(0.5);
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(),
                                                           "convo_end_to_end.png"), 2));
}

}  // namespace
}  // namespace convotest
