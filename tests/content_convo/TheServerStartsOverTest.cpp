// The conversation with a server that starts over on the same address (the
// demo server stopped and started again, a server restored from a copy):
// its session is gone and its count of message ids begins again, so an
// answer may come under an id the conversation already keeps for another
// message. A text kept "not sent" while the server was away goes again
// with a tap once it is back, and its answer shows; a message the new
// server delivers again, the same under the same id, is still kept once.
#include <algorithm>

#include "tests/content_convo/ConvoFixture.h"

namespace convotest {
namespace {

using State = MessageChatRow::State;

class ConvoServerStartsOver : public ConvoFixture {
 protected:
  // A text typed into the page and sent with the return key.
  void say(const std::string& text) {
    driver.tap(page->textField());
    ASSERT_TRUE(driver.typeText(text));
    ASSERT_TRUE(driver.pressReturn());
    settleRequests();
  }
  int shown(const std::string& text) const {
    const auto all = texts();
    return static_cast<int>(std::count(all.begin(), all.end(), text));
  }
};

TEST_F(ConvoServerStartsOver, AResentTextGetsItsAnswerFromAServerThatStartedOver) {
  open("2", "李四");
  ASSERT_EQ(texts().size(), 2u) << "the person's waiting messages";
  say("first");
  tick();
  ASSERT_EQ(texts().back(), "收到：first");

  // The server goes away: a text sent now fails.
  const int port = server.port();
  server.stop();
  say("again");
  ASSERT_EQ(page->messages().back().state(), State::Failed);

  // It starts again where it was, knowing nothing of the session or of the
  // ids it gave before.
  nimbra::test::TestServerOptions options;
  options.port = port;
  nimbra::test::TestServer again(options);
  ASSERT_EQ(again.port(), port);
  auto cell = cellAt(texts().size() - 1);
  ASSERT_TRUE(cell);
  driver.tap(cell->stateButton);
  settleRequests();
  ASSERT_EQ(page->messages().back().state(), State::Sent) << "the text went again";
  // The new server knew no session: the post met "005", the client logged
  // in again without a word and the post went once more.
  EXPECT_EQ(again.requestsTo("client.do", "login").size(), 1u);
  EXPECT_EQ(again.requestsTo("client.do", "postjson").size(), 2u);

  tick();
  EXPECT_EQ(shown("收到：again"), 1) << "the answer to the resent text never showed";
  // The waiting messages the new server hands to the new session under the
  // ids they had are the ones already kept: not shown twice.
  EXPECT_EQ(shown("下午的项目例会改到三点半，地点不变。"), 1);
  EXPECT_EQ(shown("会议材料我已经放在共享目录里了。"), 1);
  EXPECT_EQ(shown("收到：first"), 1);
  EXPECT_EQ(storedTexts("2"), texts()) << "the store keeps what the page shows";
  // A later tick brings nothing again.
  const auto before = texts();
  tick();
  EXPECT_EQ(texts(), before);
  again.stop();
}

}  // namespace
}  // namespace convotest
