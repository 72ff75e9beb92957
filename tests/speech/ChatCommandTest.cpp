// A spoken chat command end to end: the client logged in with its chat
// online on a Prosody of the test's own and a colleague online there too;
// "send a chat to 赵六 saying ..." said to the assistant opens his
// conversation with the words in its input bar, addressed on the chat
// server, over the assistant.
#include <gtest/gtest.h>

#include "chat/conversation/MessageView.h"
#include "core/NetAccess.h"
#include "directory/PersonLists.h"
#include "home/WorkCenterViewController.h"
#include "platform/device/SpeechRecognizer.h"
#include "speech/CommandDispatcher.h"
#include "speech/SpeechViewController.h"
#include "tests/support/ChatOnProsodyFixture.h"

namespace nimbra::test {
namespace {

TEST_F(ChatOnProsody, ASpokenChatOpensTheConversationWithTheWordsInItsInputBar) {
  loginAndChat();
  if (HasFatalFailure()) return;
  // The people the assistant looks through, as the directory job makes them.
  nimbra::PersonLists::sharedInstance()->getOrgArraAndPersonArrayFromCache(true);
  ASSERT_TRUE(waitFor([&] {
    return NetAccess::sharedNetAccess().waitForJobs() && !nimbra::PersonLists::sharedInstance()->allPersonArray()->empty();
  }));
  ASSERT_TRUE(waitFor([&] { return centre<WorkCenterViewController>() != nullptr; }));
  auto work = centre<WorkCenterViewController>();
  ASSERT_TRUE(work->speechButton());
  auto nav = work->navigationController();
  ASSERT_TRUE(nav);
  driver.tap(work->speechButton());
  settle();
  auto assistant = std::dynamic_pointer_cast<speech::SpeechViewController>(nav->topViewController());
  ASSERT_TRUE(assistant);

  platform::SpeechInput::say("给赵六发微信说明天上午开会");
  driver.tap(assistant->voiceButton());
  settle(5);
  auto conversation = std::dynamic_pointer_cast<chat::MessageView>(nav->topViewController());
  ASSERT_TRUE(conversation) << std::get<speech::DialogueModel>(assistant->session().rows().back()).text;
  EXPECT_EQ(conversation->barView()->textView()->text(), "明天上午开会");
  const auto own = chat->session().myJID;
  const auto domainAndResource = own.substr(own.find('@'));
  EXPECT_EQ(conversation->model().toJID, std::string(kColleague) + domainAndResource);
  // The command is done: the next sentence is a new one.
  EXPECT_EQ(assistant->session().serviceType(), speech::kNoRoad);
}

}  // namespace
}  // namespace nimbra::test
