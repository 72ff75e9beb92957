// Remote notifications reaching the client: the push fields of the data
// object, the notification the main screen hears, and the badges cleared
// on the servers that ask for it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/Services.h"
#include "platform/base/Files.h"
#include "platform/base/NotificationCenter.h"
#include "platform/device/Push.h"
#include "shell/AppDelegate.h"
#include "tests/shell_start/ShellFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;

// Payloads are delivered to the running app, and the seven push fields of the session are then
// compared as one value. The fieldsOf and setFields helpers copy between the session object and
// this plain struct, and tests usually load kEarlier first, so that a field that was kept can be
// told from one that was emptied. The fixture also records the notifications sent to the main
// screen with their senders. The last two tests follow the badge, first on the icon and then on
// the server.
struct PushFields {
  std::string message, fromID, toID, fromName, detail, module, scope;
  bool operator==(const PushFields&) const = default;
};

// The test framework uses this operator to print both sides of a failed comparison. It is found
// through the struct's namespace, so it has to stay in the same one.
std::ostream& operator<<(std::ostream& os, const PushFields& f) {
  return os << "{message=" << f.message << " fromID=" << f.fromID << " toID=" << f.toID
            << " fromName=" << f.fromName << " detail=" << f.detail << " module=" << f.module
            << " scope=" << f.scope << "}";
}

PushFields fieldsOf(const PushMessage& p) {
  // The values fill the struct by position. All of them are strings, so a changed order here or in
  // the struct would still compile and mix up the fields.
  return {p.resultPushMessage(),         p.resultPushMessageFromID(), p.resultPushMessageToID(),
          p.resultPushMessageFromName(), p.resultPushMessageDetail(), p.resultPushMessageModule(),
          p.resultPushMessageScope()};
}

void setFields(PushMessage& p, const PushFields& f) {
  p.setResultPushMessage(f.message);
  p.setResultPushMessageFromID(f.fromID);
  p.setResultPushMessageToID(f.toID);
  p.setResultPushMessageFromName(f.fromName);
  p.setResultPushMessageDetail(f.detail);
  p.setResultPushMessageModule(f.module);
  p.setResultPushMessageScope(f.scope);
}

class PushTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The subscription is made before any launch, so a notification sent during launch would be
    // recorded too.
    watch_ = platform::NotificationCenter::defaultCenter().observe(
        services::notification::kShowPushMessage, [this](const platform::Notification& n) {
          // Both lists grow together, so the same index in shown and senders belongs to one
          // notification.
          shown.push_back(n.userInfo);
          senders.push_back(n.sender);
        });
  }
  std::vector<Value> shown;
  std::vector<const void*> senders;

 private:
  // Being declared last, the subscription is destroyed before the lists that its handler fills.
  platform::Subscription watch_;
};

// An earlier push the user has not opened yet.
const PushFields kEarlier{"Earlier", "u0", "u9", "Bob", "9", "3", "1"};

TEST_F(PushTest, EachPayloadTakesItsTextsAndNamesItsOwnItem) {
  struct Case {
    const char* name;
    const char* payload;
    PushFields expected;
  };
  // The alert and the sender and receiver fields keep their earlier value when missing, empty or
  // not a text. Detail, module and scope name the item and are emptied instead, so an old item is
  // never paired with a new message. In the "texts only" row, fromID 12 leaves "u0", detail 42
  // becomes "" and module "1" is taken.
  const Case cases[] = {
      {"every field",
       R"({"aps": {"alert": "New request"}, "fromID": "u1", "toID": "u2", "fromName": "Ann",
           "detail": "42", "module": "1", "scope": "5"})",
       {"New request", "u1", "u2", "Ann", "42", "1", "5"}},
      {"no alert: the other fields are still taken",
       R"({"aps": {"badge": 1}, "fromID": "u1", "toID": "u2", "fromName": "Ann",
           "detail": "42", "module": "1", "scope": "5"})",
       {"Earlier", "u1", "u2", "Ann", "42", "1", "5"}},
      {"empty or missing sender fields keep the earlier ones",
       R"({"aps": {"alert": "Hi"}, "fromID": "", "fromName": "", "detail": "7", "module": "2", "scope": "1"})",
       {"Hi", "u0", "u9", "Bob", "7", "2", "1"}},
      {"no item: the earlier push's item is not kept",
       R"({"aps": {"alert": "Meeting moved"}})",
       {"Meeting moved", "u0", "u9", "Bob", "", "", ""}},
      {"texts only: other kinds count as absent",
       R"({"aps": {"alert": {"body": "Hi"}}, "fromID": 12, "detail": 42, "module": "1", "scope": null})",
       {"Earlier", "u0", "u9", "Bob", "", "1", ""}},
      {"not an object", R"(["New request"])", kEarlier},
  };
  launch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the same earlier push, so the rows do not depend on their order.
    setFields(data().push(), kEarlier);
    app().deliverRemoteNotification(platform::parseJson(c.payload));
    EXPECT_EQ(fieldsOf(data().push()), c.expected);
  }
}

// A payload file as the push relay writes it: one damaged string loses
// only its own field, and a NUL inside the alert does not cut it short.
TEST_F(PushTest, ADamagedStringInAPayloadFileLosesOnlyItsField) {
  struct Case {
    const char* name;
    std::string payload;
    PushFields expected;
  };
  // This is the undamaged remainder shared by several payloads. Its fields must come through
  // whatever is wrong with the string before it.
  const std::string rest = R"("fromID": "u1", "detail": "42", "module": "1", "scope": "5")";
  const Case cases[] = {
      {"bytes that are not UTF-8 in the sender's name",
       R"({"aps": {"alert": "New request"}, "fromName": "A)" + std::string("\xff\xfe") + R"(nn", )" + rest + "}",
       {"New request", "u1", "u9", "Bob", "42", "1", "5"}},
      {"a lone surrogate in the alert",
       R"({"aps": {"alert": "Hi \ud800 there"}, )" + rest + "}", {"Earlier", "u1", "u9", "Bob", "42", "1", "5"}},
      {"a raw control character in the item",
       R"({"aps": {"alert": "New request"}, "fromID": "u1", "detail": "4)" + std::string("\x01") +
           R"(2", "module": "1", "scope": "5"})",
       {"New request", "u1", "u9", "Bob", "", "1", "5"}},
      {"a NUL in the alert",
       R"({"aps": {"alert": "Approve \u0000the travel request"}, )" + rest + "}",
       {"Approve the travel request", "u1", "u9", "Bob", "42", "1", "5"}},
      {"a surrogate pair is no damage",
       R"({"aps": {"alert": "Done \ud83d\udc4d"}, )" + rest + "}",
       {"Done \xf0\x9f\x91\x8d", "u1", "u9", "Bob", "42", "1", "5"}},
  };
  launch();
  const std::string file = platform::fs::join(platform::fs::tmpDir(), "push.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setFields(data().push(), kEarlier);
    ASSERT_TRUE(platform::fs::writeFileAtomic(file, c.payload, 0600));
    // The payload goes through a real file and the push service's reader, because the handling of
    // damaged strings under test happens on this route.
    auto payload = platform::PushService::readPayload(file);
    ASSERT_TRUE(payload) << payload.error().describe();
    app().deliverRemoteNotification(*payload);
    EXPECT_EQ(fieldsOf(data().push()), c.expected);
  }
  // A damaged key is no payload: nothing is taken.
  ASSERT_TRUE(platform::fs::writeFileAtomic(file, "{\"aps\xff\": {\"alert\": \"x\"}}", 0600));
  EXPECT_FALSE(platform::PushService::readPayload(file));
}

TEST_F(PushTest, APayloadAtLaunchFillsTheFieldsBeforeAnyScreen) {
  const std::string file = platform::fs::join(platform::fs::tmpDir(), "push.json");
  ASSERT_TRUE(platform::fs::writeFileAtomic(
      file, R"({"aps": {"alert": "New request"}, "fromID": "u1", "detail": "42", "module": "1", "scope": "5"})",
      0600));
  auto options = platform::PushService::launchOptionsWithPayloadFile(file);
  ASSERT_TRUE(options);
  launch(*options);
  // No earlier push was loaded here, so the fields missing from the payload, toID and fromName,
  // are empty.
  EXPECT_EQ(fieldsOf(data().push()), (PushFields{"New request", "u1", "", "", "42", "1", "5"}));
  EXPECT_TRUE(shown.empty()) << "a launch payload is not announced; the home reads the fields";

  // A launch without one leaves the fields as they were.
  app().reset();
  // The fields are filled before a launch without options, to show that launching alone does not
  // clear them.
  setFields(data().push(), kEarlier);
  launch();
  EXPECT_EQ(fieldsOf(data().push()), kEarlier);
}

TEST_F(PushTest, TheMainScreenHearsTheItemAndTheSenderKnownLast) {
  struct Case {
    const char* name;
    const char* payload;
    const char* expected;  // the user info of "showPushMessage"
  };
  // In order: each row starts from the fields the rows before it left.
  const Case cases[] = {
      {"no sender ever: no fromid", R"({"aps": {"alert": "A"}, "detail": "1", "module": "2"})",
       R"({"detail": "1", "module": "2"})"},
      {"a sender", R"({"aps": {"alert": "B"}, "fromID": "u1", "detail": "3", "module": "1", "scope": "4"})",
       R"({"detail": "3", "module": "1", "scope": "4", "fromid": "u1"})"},
      {"an empty sender: the one known before",
       R"({"aps": {"alert": "C"}, "fromID": "", "detail": "", "module": "1"})",
       R"({"detail": "", "module": "1", "fromid": "u1"})"},
      {"no item", R"({"aps": {"alert": "D"}})", R"({"fromid": "u1"})"},
  };
  // The app is launched once and the fields are not reset between rows, since the sender
  // remembered from one row is what a later row expects.
  launch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing both lists lets each row demand exactly one notification of its own.
    shown.clear();
    senders.clear();
    app().deliverRemoteNotification(platform::parseJson(c.payload));
    ASSERT_EQ(shown.size(), 1u);
    // Item fields are passed on only if the payload has them: an empty detail arrives as "", a
    // missing one has no entry. In the third row the sender is empty, so fromid is the "u1" of the
    // row before.
    EXPECT_EQ(shown[0], platform::parseJson(c.expected));
    EXPECT_EQ(senders[0], delegate.get());
  }
}

TEST_F(PushTest, ServersFrom459OnHaveTheIconBadgeCleared) {
  struct Case {
    const char* version;
    bool clears;
  };
  // The minor part is compared like a decimal fraction: 4.6 is above 4.59 although 6 is below 59.
  // The row "10" shows that the major part is compared as a number, since as text it would sort
  // before "4". An empty version clears nothing.
  const Case cases[] = {{"4.59", true}, {"4.6", true}, {"10", true}, {"4.58", false}, {"4.5", false}, {"", false}};
  launch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(AppDelegate::versionClearsIconBadge(c.version), c.clears);
    data().config().setResultServerVersion(c.version);

    app().setApplicationIconBadgeNumber(5);
    app().deliverRemoteNotification(platform::parseJson(R"({"aps": {"alert": "A"}})"));
    EXPECT_EQ(app().applicationIconBadgeNumber(), c.clears ? 0 : 5) << "on a push";

    // The badge is set again because the push above may already have cleared it, and the
    // activation has to be judged separately.
    app().setApplicationIconBadgeNumber(5);
    reactivate(false);
    EXPECT_EQ(app().applicationIconBadgeNumber(), c.clears ? 0 : 5) << "at an activation";
  }
}

TEST_F(PushTest, TheServersBadgeIsClearedOnlyWithASession) {
  launch();
  server.clearLog();
  app().deliverRemoteNotification(platform::parseJson(R"({"aps": {"alert": "A"}})"));
  reactivate(true);
  // Pending work is allowed to finish first, otherwise an empty request log could just mean that
  // the request had not been sent yet.
  settle();
  EXPECT_TRUE(server.requestsTo("client.do", "clearPush").empty()) << "no session, nothing to clear";

  loginToDemo();
  // Logging in makes requests of its own, so the log is emptied again before the two expected ones
  // are counted.
  server.clearLog();
  app().deliverRemoteNotification(platform::parseJson(R"({"aps": {"alert": "A"}})"));
  reactivate(true);
  EXPECT_TRUE(waitFor([&] { return server.requestsTo("client.do", "clearPush").size() == 2; }))
      << "one for the push, one for the activation";
  // Both requests must carry the key of the session opened by this login.
  for (const auto& sent : server.requestsTo("client.do", "clearPush"))
    EXPECT_EQ(sent.param("sessionkey"), data().login().resultServerSessionKey());
}

}  // namespace
}  // namespace nimbra::test
