// What the person cards decide without views: contact links from server
// values, the person actions' outcomes, the metrics and the name.
#include <gtest/gtest.h>

#include "contacts/cards/ContactExport.h"
#include "contacts/cards/models/PersonCardModel.h"

namespace nimbra::contacts {
namespace {

using platform::Value;

// Feeds single contact values through contactLink and compares the whole link. For mail,
// everything after the address is escaped too: "?cc=x" becomes "%3Fcc%3Dx" and stays part of the
// address instead of adding a header field.
TEST(PersonCardLinksTest, LinksCarryOnlyTheFirstNumbersDialCharactersAndAnEscapedAddress) {
  struct Case {
    ContactLink link;
    const char* key;
    const char* value;
    // No value means that there is no link, as for "none", which has no digits. Otherwise the
    // first number counts: "010-6123 4567, 010-7654" stops at the comma and gives "01061234567",
    // while " , 139" skips the empty first part. "+" and "#" are kept.
    std::optional<std::string> url;
  } cases[] = {
      {ContactLink::DialMobile, "mobile", " 138 0013 8000 ", "tel://13800138000"},
      {ContactLink::DialOffice, "telephone", "010-6123 4567, 010-7654", "tel://01061234567"},
      {ContactLink::DialOffice, "telephone", "分机：8001；8002", "tel://8001"},
      {ContactLink::DialOffice, "telephone", "+86 (10) 6123-4567 #12", "tel://+861061234567#12"},
      {ContactLink::Sms, "mobile", "138&body=hi", "sms://138"},
      {ContactLink::Sms, "mobile", " , 139", "sms://139"},
      {ContactLink::DialMobile, "mobile", "   ", std::nullopt},
      {ContactLink::DialMobile, "mobile", "none", std::nullopt},
      {ContactLink::DialOffice, "telephone", "", std::nullopt},
      {ContactLink::Mail, "email", " a@b.c ", "mailto://a%40b.c"},
      {ContactLink::Mail, "email", "a@b.c?cc=x&bcc=y", "mailto://a%40b.c%3Fcc%3Dx%26bcc%3Dy"},
      {ContactLink::Mail, "email", " \t", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(contactLink(c.link, personOf(Value{{c.key, c.value}})), c.url);
  }
  // A missing key and a dictionary that is none are blank values.
  EXPECT_EQ(contactLink(ContactLink::Mail, personOf(Value::object())), std::nullopt);
  EXPECT_EQ(contactLink(ContactLink::DialMobile, personOf(Value())), std::nullopt);
}

// decideAction only returns what should happen and does nothing itself, so each outcome can be
// compared here without a screen.
TEST(PersonActionsTest, EachTypeStringAndStateGivesItsOutcome) {
  using K = ActionOutcome::Kind;
  // The fields are the own user id, the person's id, the server's chat setting and the own chat
  // address. The states below are copies that differ from this working one in the field under
  // test.
  const ActionState chatting{"1", "2", "chat.example|true", "demo@oa.example/mobile"};
  ActionState self = chatting;
  self.personUserId = "1";
  ActionState selfNoChat = self;
  // With this state two reasons against a chat hold at once, which shows that the check for
  // oneself comes before the check of the server.
  selfNoChat.chatSetting = "chat.example|false";
  ActionState chatOff = chatting;
  chatOff.chatSetting = "chat.example";
  ActionState neverConnected = chatting;
  neverConnected.ownAddress = "";
  ActionState noResource = chatting;
  // An address without the "/mobile" part counts as not connected, just like an empty one.
  noResource.ownAddress = "demo@oa.example";
  struct Case {
    const char* what;
    int type;
    const char* text;
    ActionState state;
    K kind;
    // Holds the message for K::Message and the link for K::Confirm and K::Open; it is empty for
    // K::Nothing.
    std::string text_out;
  } cases[] = {
      {"blanks before anything", 3, "  \t ", self, K::Message, kNoSetting},
      {"blank number", 1, "", chatting, K::Message, kNoSetting},
      {"number without digits", 2, "n/a", chatting, K::Message, kNoSetting},
      {"call asks first", 1, " 138 0013 8000 ", chatting, K::Confirm, "tel://13800138000"},
      {"sms", 2, "13800138000", chatting, K::Open, "sms://13800138000"},
      {"mail", 4, "a@b.c?x", chatting, K::Open, "mailto://a%40b.c%3Fx"},
      {"chat with oneself", 3, "demo", self, K::Message, kNotForYourself},
      {"oneself even without chat", 3, "demo", selfNoChat, K::Message, kNotForYourself},
      {"server offers no chat", 3, "captcha", chatOff, K::Message, kNoChatOnServer},
      {"no own address yet", 3, "captcha", neverConnected, K::Message, kChatNotConnected},
      {"own address without resource", 3, "captcha", noResource, K::Message, kChatNotConnected},
      {"unknown type", 7, "anything", chatting, K::Nothing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table also fixes the order of the checks: blank text first, then oneself, then the
    // server's chat setting, then the own address.
    const ActionOutcome out = decideAction(c.type, c.text, c.state);
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.text, c.text_out);
  }

  // Kept out of the table because a chat fills other fields of the outcome. The blanks around the
  // login are trimmed before the address is built.
  const ActionOutcome chat = decideAction(3, " captcha ", chatting);
  ASSERT_EQ(chat.kind, K::Chat);
  // Only the user part is the person's: domain and resource are the own.
  EXPECT_EQ(chat.peer, "captcha@oa.example/mobile");
  EXPECT_EQ(chat.ownUser, "demo");
  EXPECT_EQ(chat.loginId, "captcha");

  const ActionOutcome schedule = decideAction(5, " 李四 ", chatting);
  ASSERT_EQ(schedule.kind, K::Schedule);
  EXPECT_EQ(schedule.name, "李四");
  // The name comes from the text given, the id from the state.
  EXPECT_EQ(schedule.userId, "2");
}

TEST(PersonCardModelTest, MetricsNamesAndTheContactOfAPerson) {
  EXPECT_EQ(metricsFor("zh-Hant"), (CardMetrics{50, 14, 60}));
  EXPECT_EQ(metricsFor("zh-Hans"), (CardMetrics{50, 14, 60}));
  EXPECT_EQ(metricsFor("en"), (CardMetrics{75, 12, 90}));
  // Only the two full codes above get the narrow Chinese layout; a bare "zh" is laid out like
  // English.
  EXPECT_EQ(metricsFor("zh"), (CardMetrics{75, 12, 90}));

  // An empty "lastname" falls back to "name"; a filled one wins over it.
  EXPECT_EQ(personOf(Value{{"lastname", ""}, {"name", "李四"}}).shownName(), "李四");
  EXPECT_EQ(personOf(Value{{"lastname", "张三"}, {"name", "李四"}}).shownName(), "张三");
  // The value is a number here; the card tests pass the same field as the text "1".
  EXPECT_EQ(personOf(Value{{"sex", 1}}).sex, Person::Sex::Woman);

  // No e-mail still makes the work address, empty; no name leaves the
  // first name unset.
  const platform::ContactRecord record =
      contactOf(personOf(Value{{"mobile", "138"}, {"telephone", "010"}, {"jobtitle", "经理"}, {"subcom", "总部"}}));
  EXPECT_FALSE(record.firstName);
  EXPECT_EQ(record.phones, (std::vector<platform::ContactValue>{{"mobile", "138"}, {"main", "010"}}));
  EXPECT_EQ(record.emails, (std::vector<platform::ContactValue>{{"work", ""}}));
  EXPECT_EQ(record.jobTitle, "经理");
  EXPECT_EQ(record.organization, "总部");
  // A department missing from the data becomes an empty string, unlike the first name, which stays
  // unset.
  EXPECT_EQ(record.department, "");
}

}  // namespace
}  // namespace nimbra::contacts
