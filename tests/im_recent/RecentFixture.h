#pragma once
// The chat home's lists over real store files in the test's sandbox: the
// session names a server and a login, the directory of that server
// knows a few colleagues, and the chat manager is one of the test's own.
// Rows are written into "Lately" as the chat manager writes them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contacts/ChatConversation.h"
#include "core/Session.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageData.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/support/ConversationFake.h"
#include "tests/support/Fakes.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {

class RecentFixture : public ::testing::Test {
 protected:
  static constexpr const char* kHost = "oa.example.cn";

  void SetUp() override {
    auto& data = Session::current();
    data.settings().setServerProtocol("https");
    // Pictures are asked of a port nobody listens on: they fail at once
    // and never reach the network.
    data.settings().setServerIP("127.0.0.1");
    data.settings().setServerPort("9");
    data.settings().setServerContext("ctx");
    data.login().setLoginID("wang");

    directoryPath = platform::fs::join(platform::fs::documentsDir(), "directory.sqlite");
    directory = platform::DatabaseQueue::open(directoryPath).valueOr(nullptr);
    ASSERT_TRUE(directory);
    QuelorDBUtils::setDatabaseProvider(
        [q = directory, p = directoryPath] { return DirectoryDatabase{q, p, "oa.example.cn_"}; });
    ASSERT_TRUE(QuelorDBUtils::createTable());
    // The picture loader remembers failed pictures for the whole run: each
    // test's pictures have addresses of their own.
    static int run = 0;
    const std::string pictures = "/h/" + std::to_string(++run) + "/";
    platform::Value people = platform::Value::parse(R"([
      {"ID": 1, "Name": "王一", "PYName": "wy", "loginid": "wang", "HeaderURL": "wang.png"},
      {"ID": 2, "Name": "李二", "PYName": "le", "loginid": "li", "HeaderURL": "li.png"},
      {"ID": 3, "Name": "赵三", "PYName": "zs", "loginid": "zhao"},
      {"ID": 4, "Name": "钱四", "PYName": "qs", "loginid": "qian", "HeaderURL": "qian.png"}])");
    for (auto& person : people)
      if (person.contains("HeaderURL")) person["HeaderURL"] = pictures + person["HeaderURL"].get<std::string>();
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(platform::Value{{"timestamp", "1"}, {"data", people}}));

    chat = std::make_shared<im::MessageData>();
    im::EngineParts::session(*chat).myJID = std::string("wang@") + kHost + "/mobile";
    platform::ClassRegistry::shared().registerFactory<contacts::ChatConversation>(
        contacts::ChatConversation::kClassName, madeInto<contacts::ChatConversation>(conversations));
  }
  void TearDown() override {
    platform::ClassRegistry::shared().unregister(contacts::ChatConversation::kClassName);
    QuelorDBUtils::setDatabaseProvider(nullptr);
  }

  // A stored conversation: "name|chatType|unreadCount|msgtime", the rest
  // given or empty. Written as the chat manager writes its rows, so the
  // lists follow.
  im::LatelyRow row(const std::string& loginid, const std::string& name, const std::string& chatType,
                    const std::string& unread, const std::string& time, const std::string& msg = "hi",
                    const std::string& resource = "", const std::string& members = "") {
    im::LatelyRow r;
    r.loginid = loginid;
    r.name = name;
    r.chatType = chatType;
    r.unreadCount = im::unreadCountOf(unread);  // as the store reads its text
    r.msgtime = time;
    r.msg = msg;
    r.resource = resource;
    r.members = members;
    r.groupName = chatType == std::string("single") ? "0" : name;
    r.creator = chatType == std::string("single") ? "0" : "li";
    return r;
  }
  void store(const im::LatelyRow& r) { chat->insertLatelyIntoSqlite(r); }

  std::string latelyPath() { return chat->latelySqlitePath(); }
  // Every row of "Lately": loginid|unreadCount, store order.
  std::vector<std::string> stored() {
    std::vector<std::string> out;
    auto queue = platform::DatabaseQueue::open(latelyPath()).valueOr(nullptr);
    if (!queue) return out;
    queue->inDatabase([&](platform::Db& db) {
      for (const auto& r : db.query("SELECT loginid, unreadCount FROM Lately"))
        out.push_back(r.string("loginid") + "|" + r.string("unreadCount"));
    });
    return out;
  }

  std::string directoryPath;
  std::shared_ptr<platform::DatabaseQueue> directory;
  std::shared_ptr<im::MessageData> chat;
  std::vector<std::shared_ptr<RecordingChatConversation>> conversations;
};

}  // namespace nimbra::test
