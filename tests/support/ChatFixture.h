#pragma once
// A chat manager of its own over real store files in the test's sandbox:
// the session names a server and a login, a directory database of
// that server knows three colleagues, and a recording stream takes the
// stanzas sent.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/Registry.h"
#include "directory/QuelorDBUtils.h"
#include "im/Conversation.h"
#include "im/MessageData.h"
#include "im/home/ApplicationNotifier.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/support/RecordingStanzaSink.h"
#include "tests/support/EngineParts.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {

class ChatTest : public ::testing::Test {
 protected:
  static constexpr const char* kHost = "oa.example.cn";

  void SetUp() override {
    auto& data = Session::current();
    data.settings().setServerProtocol("https");
    data.settings().setServerIP(kHost);
    data.settings().setServerPort("");
    data.settings().setServerContext("ctx");
    data.login().setLoginID("wang");

    directoryPath = platform::fs::join(platform::fs::documentsDir(), "directory.sqlite");
    directory = platform::DatabaseQueue::open(directoryPath).valueOr(nullptr);
    ASSERT_TRUE(directory);
    QuelorDBUtils::setDatabaseProvider(
        [q = directory, p = directoryPath] { return DirectoryDatabase{q, p, "oa.example.cn_"}; });
    ASSERT_TRUE(QuelorDBUtils::createTable());
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(platform::Value::parse(R"({"timestamp": "1", "data": [
      {"ID": 1, "Name": "王一", "PYName": "wy", "loginid": "wang", "HeaderURL": "/h/wang.png"},
      {"ID": 2, "Name": "李二", "PYName": "le", "loginid": "li", "HeaderURL": "/h/li.png"},
      {"ID": 3, "Name": "赵三", "PYName": "zs", "loginid": "zhao"},
      {"ID": 4, "Name": "点横", "PYName": "dh", "loginid": "p.q-r"}]})")));

    // Notifications go through the application object, as the client wires them.
    services::Registry::set<im::MessageNotifier>(std::make_shared<im::ApplicationNotifier>());
    chat = std::make_shared<im::MessageData>();
    chat->setStanzaSink(sink);
    im::EngineParts::session(*chat).myJID = std::string("wang@") + kHost + "/mobile";
  }
  void TearDown() override {
    if (chat) {
      EXPECT_TRUE(chat->waitForPictures());
    }
    QuelorDBUtils::setDatabaseProvider(nullptr);
  }

  // The address of the conversation with `login` as the openers make it.
  static im::ConversationAddress address(const std::string& login, const std::string& type = im::kChatSingle) {
    return {type == std::string(im::kChatSingle) ? login + "@" + kHost + "/mobile" : login + "@conference." + kHost,
            type};
  }
  // Opens the conversation with `login` as the conversation screen does
  // (it appears on screen); `conversation` is it.
  void open(const std::string& login, const std::string& type = im::kChatSingle) {
    conversation = im::MessageData::openConversation(chat, address(login, type));
    conversation->appeared();
  }
  // `listener` hears the engine as the chat home does.
  void listen(std::shared_ptr<im::MessageDelegate> listener) { listening = chat->listen(listener); }
  // The rows the open conversation shows.
  const im::MessageRows& shown() const { return conversation->rows(); }
  // A received text as the receive path reads it from a stanza.
  static im::ReceivedMessage received(const std::string& from, const std::string& text, const std::string& time,
                                      const std::string& type = im::kChatSingle, const std::string& sender = "") {
    return im::ReceivedMessage{.from = from, .chatType = type, .sender = sender, .time = time, .text = text};
  }
  // A received text through both store operations, as the receive path stores it.
  void receiveText(const std::string& from, const std::string& text, const std::string& time) {
    chat->receive(received(from, text, time));
  }
  // The user's own message in the open conversation, as its sender stores it.
  im::OutgoingMessage own(const std::string& text, const std::string& time,
                          im::MessageKind kind = im::MessageKind::Text, const std::string& id = {}) const {
    return im::OutgoingMessage{
        .kind = kind, .text = text, .to = conversation->address(), .sendTime = time, .messageId = id};
  }
  // The user's own text in the open single chat, in the sender's order,
  // under a new id; the id.
  std::string sendText(const std::string& text, const std::string& time) {
    const std::string id = im::newMessageId();
    conversation->recordRecent({.chatType = im::kChatSingle, .message = text, .msgTime = time});
    EXPECT_TRUE(conversation->store(own(text, time, im::MessageKind::Text, id)));
    conversation->sendText(text, time, id);
    return id;
  }

  // The store writes handed over land and their ends are heard: what the
  // conversations hear only once the file has it (a received message known
  // new, a send state).
  void landed() {
    EXPECT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
    platform::MainLoop::shared().drainMain();
  }

  std::string storeFolder() const {
    return platform::fs::join(platform::fs::documentsDir(), "messager/https_oa_example_cn__ctx/wang");
  }
  // Every row of a store's table: `columns` joined by "|" (NULL as "NULL").
  static std::vector<std::string> rows(const std::string& path, const std::string& sql) {
    std::vector<std::string> out;
    auto queue = platform::DatabaseQueue::open(path).valueOr(nullptr);
    if (!queue) return out;
    queue->inDatabase([&](platform::Db& db) {
      auto result = db.query(sql);
      EXPECT_TRUE(result.ok) << sql << ": " << result.error;
      for (const auto& row : result) {
        std::string line;
        for (size_t i = 0; i < row.columnCount(); ++i)
          line += (i ? "|" : "") + (row.at(i).isNull() ? std::string("NULL") : row.at(i).toText());
        out.push_back(line);
      }
    });
    return out;
  }

  std::string directoryPath;
  std::shared_ptr<platform::DatabaseQueue> directory;
  std::shared_ptr<RecordingStanzaSink> sink = std::make_shared<RecordingStanzaSink>();
  std::shared_ptr<im::MessageData> chat;
  // The conversation open() opened last.
  std::shared_ptr<im::Conversation> conversation;
  // A listener's registration (listen()).
  platform::Subscription listening;
};

}  // namespace nimbra::test
