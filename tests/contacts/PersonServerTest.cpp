// The person cards' server object and the model that owns it, against the
// in-process demo server, without a window: the "getuser" request as it
// goes out, every way it can end as the Result a card sees, and the card's
// person, which only the fetch asked last, for the person still shown,
// fills.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contacts/cards/models/PersonCardModel.h"
#include "contacts/cards/models/PersonServer.h"
#include "core/FailureWords.h"
#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/base/Url.h"
#include "server/DemoServer.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/PersonPrinter.h"
#include "tests/support/ServerEndings.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using contacts::Person;
using contacts::PersonCardModel;
using contacts::PersonServer;
using platform::Error;
using platform::Result;
using platform::Value;

// Expected words are looked up by key, so the checks hold in whichever language the strings are
// loaded.
std::string tr(const char* key) { return platform::localizedString(key); }

// Each test starts logged in with an empty request log, and the helpers below turn the
// asynchronous call into a plain result and the server's log into counts.
class PersonServerTest : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    // A fatal failure inside the login helper returns from that helper alone; this wrapper makes
    // SetUp stop as well instead of going on without a session.
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
    // A server that renews an expired session.
    ASSERT_TRUE(defaults().setString("4.60", Session::kDefaultsServerVersion));
    // The login's own requests are dropped, so what a test reads from the log comes from its own
    // calls.
    server.clearLog();
  }

  // Asks for `userId` and waits for the one ending.
  Result<Person> getUser(const std::string& userId) {
    int calls = 0;
    // The result starts as a failure, so a callback that never runs cannot pass for a person.
    Result<Person> got = Error(Error::Code::Cancelled, "not ended");
    PersonServer().getUser(userId, [&](Result<Person> person) {
      ++calls;
      got = std::move(person);
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    // Waiting goes on after the first ending, so that a second one would already be counted when
    // the next check asks for exactly one.
    EXPECT_TRUE(waitUntilQuiet());
    EXPECT_EQ(calls, 1);
    return got;
  }
  // A request repeated after a session renewal is logged again, so one getUser call can show up
  // here twice.
  std::vector<RecordedRequest> asked() const { return server.requestsTo("client.do", "getuser"); }
  // The comparison adds 0 or 1 per login request: a plain login and one with "relogin" set to "1"
  // together give 1.
  size_t relogins() const {
    size_t n = 0;
    for (const auto& r : server.requestsTo("client.do", "login")) n += r.paramOr("relogin") == "1";
    return n;
  }
};

TEST_F(PersonServerTest, TheRequestNamesThePersonAndCarriesTheKeyMarked) {
  // The request is built without being sent. Its URL has a place for the session key, which render
  // fills with the key it is given.
  const ServerRequest request = PersonServer::personRequest("2");
  EXPECT_TRUE(request.carriesSessionKey());
  // The key holds an ampersand on purpose. Put in unescaped, "KEY&1" would parse as the key "KEY"
  // and a further item "1", and the comparison of the items below would fail.
  const auto url = platform::url::parse(request.url.render("KEY&1"));
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path, "/client.do");
  EXPECT_EQ(url->queryItems(),
            (std::vector<std::pair<std::string, std::string>>{{"method", "getuser"}, {"sessionkey", "KEY&1"},
                                                              {"userid", "2"}}));
  // An id is one value, whatever it holds.
  const auto odd = platform::url::parse(PersonServer::personRequest("7&userid=8").url.render("K"));
  ASSERT_TRUE(odd);
  // Unescaped, this id would parse as userid 7 followed by userid 8, and the last item would hold
  // just "8". The check relies on "userid" being the last item, as the list above shows.
  EXPECT_EQ(odd->queryItems().back(), (std::pair<std::string, std::string>{"userid", "7&userid=8"}));

  // On the wire: the login's key, the language, the screens' time-out.
  ASSERT_TRUE(getUser("2"));
  // The size is asserted first because the lines below index the first request.
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_EQ(asked()[0].method, "GET");
  // The key on the wire is the one the current login returned, which shows that the marked place
  // is filled at sending time.
  EXPECT_EQ(asked()[0].paramOr("sessionkey"), data().login().resultServerSessionKey());
  EXPECT_EQ(asked()[0].paramOr("userid"), "2");
  // A missing header becomes an empty text here, so it is compared like any other value instead of
  // being read from an empty optional.
  EXPECT_EQ(asked()[0].header("Accept-Language").value_or(""), data().acceptLanguage());
  // The time-out is the client's own waiting limit and no part of the HTTP message, so it is read
  // from the built request and not from the server's log.
  EXPECT_EQ(request.http.timeout, data().requestTimeOut());
}

TEST_F(PersonServerTest, EachEndingIsThePersonOrAFailureInWords) {
  // The defaults describe a call with one request and no new login, so a row names the later
  // fields just where it differs. The code and the words are read only when there is no lastname;
  // the expired-session row fills them in merely to reach the two counts behind them.
  struct Case {
    const char* name;
    // Runs after the round's login and right before the request, so it may read the current
    // session key or redirect the client.
    std::function<void()> script;
    // Expected: the person's "lastname", else the failure.
    std::optional<std::string> lastname;
    Error::Code code = Error::Code::BadReply;
    std::string words{};
    size_t requests = 1;
    size_t relogins = 0;
  };
  // The body is a complete, valid person, so the closed connection is the one reason for this
  // reply to fail. The row expects an unreadable reply and not a network failure, which is kept
  // for a server that cannot be reached.
  Reply cut = Reply::json(Value{{"lastname", "李四"}});
  cut.failure = Reply::Failure::CloseConnection;
  const Case cases[] = {
      {"the person", [] {}, "李四"},
      {"the server's refusal in its words",
       [this] { server.onMethod("getuser", [](const RecordedRequest&) { return Reply::error("没有权限查看此人", "101"); }); },
       std::nullopt, Error::Code::ServerError, "没有权限查看此人"},
      {"an error status without words",
       [this] { server.onMethod("getuser", [](const RecordedRequest&) { return Reply::withStatus(500); }); },
       std::nullopt, Error::Code::ServerError, tr("FailureServerStatus")},
      {"a cut reply", [this, cut] { server.onMethod("getuser", [cut](const RecordedRequest&) { return cut; }); },
       std::nullopt, Error::Code::BadReply, tr("FailureBadReply")},
      {"an empty object is no person",
       [this] { server.onMethod("getuser", [](const RecordedRequest&) { return Reply::json(Value::object()); }); },
       std::nullopt, Error::Code::BadReply, tr("FailureBadReply")},
      {"a list is no person",
       [this] { server.onMethod("getuser", [](const RecordedRequest&) { return Reply::json(Value::array()); }); },
       std::nullopt, Error::Code::BadReply, tr("FailureBadReply")},
      {"an expired session, renewed once",
       [this] { server.demo().closeSession(data().login().resultServerSessionKey()); }, "李四",
       Error::Code::BadReply, "", 2, 1},
      {"no answer", [this] { data().settings().setServerPort("1"); }, std::nullopt, Error::Code::Network,
       tr("CheckConnection"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round rebuilds its state in this order: scripts dropped, the client pointed at the demo
    // server, a fresh login, an empty log. The login needs the server reachable, and the script
    // comes last because the expired-session row closes the session that this very login opened.
    server.clearScripts();
    pointAt(data(), server);
    loginToDemo();
    server.clearLog();
    c.script();
    const Result<Person> got = getUser("2");
    if (c.lastname) {
      // A fatal failure ends the whole test, so the remaining rows do not run; the trace above
      // names the row that stopped it.
      ASSERT_TRUE(got) << got.error().describe();
      EXPECT_EQ(got->displayName, *c.lastname);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().code(), c.code) << got.error().describe();
      EXPECT_EQ(got.error().message(), c.words);
    }
    // With an expired session the log holds two person requests, the refused one and its repeat,
    // and one renewing login. With no answer it holds none, since the request never reaches this
    // server.
    EXPECT_EQ(asked().size(), c.requests);
    EXPECT_EQ(relogins(), c.relogins);
  }
}

// What the server sends, read once into the person a card shows: the same
// reading a list row's dictionary gets when the router hands one over,
// except that a reply must be a non-empty object to be a person at all.
TEST_F(PersonServerTest, TheReplyIsReadOnceIntoThePersonsFields) {
  // Apart from the empty image, the texts all differ from one another, so a reply key read into
  // the wrong field breaks the comparison. Several keys are named unlike their fields, such as
  // "jobtitle" for duty and "msgerurl" for messengerPhoto.
  Person full;
  full.displayName = "李四";
  full.name = "lisi";
  full.duty = "经理";
  full.subCompany = "上海分公司";
  full.department = "市场部";
  full.supervisor = "王五";
  full.workMode = "在岗";
  full.office = "3楼301";
  full.officePhone = "010-6123 4567";
  full.mobile = "13800000002";
  full.email = "li@example";
  full.image = "";
  full.messengerPhoto = "/avatars/2.png";
  full.headerPhoto = "2.png";
  // The reply's "1" stands for Woman and a 0 in a later row for Man. A "2" leaves the field at its
  // default, as the row for other kinds shows.
  full.sex = Person::Sex::Woman;
  full.id = "2";
  // The two expectations part where the value is no non-empty object: the fetch then fails, while
  // the handed-over value gives a Person with nothing filled in.
  struct Case {
    const char* what;
    Value reply;
    std::optional<Person> read;  // nullopt: no person, the reply is unreadable
    Person handed;               // the same value handed over by a host
  };
  // The mobile number 13800000002 does not fit in 32 bits, so its digits survive only a wider
  // integer reading. A fraction such as 138.5 is not rounded or printed but dropped. The
  // designated initializers have to keep the order in which Person declares its fields.
  const Case cases[] = {
      {"a full person",
       Value{{"lastname", "李四"},      {"name", "lisi"},        {"jobtitle", "经理"},
             {"subcom", "上海分公司"},  {"dept", "市场部"},      {"manager", "王五"},
             {"status", "在岗"},        {"location", "3楼301"}, {"telephone", "010-6123 4567"},
             {"mobile", "13800000002"}, {"email", "li@example"}, {"image", ""},
             {"msgerurl", "/avatars/2.png"}, {"headerpic", "2.png"}, {"sex", "1"}, {"id", "2"}},
       full, full},
      {"missing fields are empty", Value{{"lastname", ""}, {"name", "李四"}, {"id", "2"}},
       Person{.name = "李四", .id = "2"}, Person{.name = "李四", .id = "2"}},
      {"whole numbers read as their digits",
       Value{{"id", 2}, {"sex", 0}, {"mobile", 13800000002LL}, {"telephone", -1}},
       Person{.officePhone = "-1", .mobile = "13800000002", .sex = Person::Sex::Man, .id = "2"},
       Person{.officePhone = "-1", .mobile = "13800000002", .sex = Person::Sex::Man, .id = "2"}},
      {"any other kind reads as nothing",
       Value{{"lastname", "李四"},
             {"mobile", 138.5},
             {"email", true},
             {"manager", Value{{"name", "王五"}}},
             {"dept", Value::array({"市场部"})},
             {"status", nullptr},
             {"sex", "2"}},
       Person{.displayName = "李四"}, Person{.displayName = "李四"}},
      {"an object without a person's keys is a person with none", Value{{"result", "1"}}, Person{}, Person{}},
      {"a list is no person", Value::array({Value{{"lastname", "李四"}}}), std::nullopt, Person{}},
      {"a text is no person", Value("李四"), std::nullopt, Person{}},
      {"a number is no person", Value(2), std::nullopt, Person{}},
      {"an empty object is no person", Value::object(), std::nullopt, Person{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The handler owns a copy of the reply, so it does not depend on the loop's row when the
    // server calls it.
    server.onMethod("getuser", [reply = c.reply](const RecordedRequest&) { return Reply::json(reply); });
    const Result<Person> got = getUser("2");
    if (c.read) {
      ASSERT_TRUE(got) << got.error().describe();
      EXPECT_EQ(*got, *c.read);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().code(), Error::Code::BadReply);
      EXPECT_EQ(got.error().message(), tr("FailureBadReply"));
    }
    // The same value is read directly, without the server. There is no error on this path: a
    // caller gets an empty Person for a list, a text or a number.
    EXPECT_EQ(contacts::personOf(c.reply), c.handed);
  }
}

TEST_F(PersonServerTest, ACancelledCallEndsOnceWithoutWords) {
  // The delay keeps the request unanswered while it is being cancelled.
  server.setDelay(0.3);
  int calls = 0;
  // The result starts as a success, the reverse of the helper above, so only the callback can turn
  // it into the failure checked below.
  Result<Person> got = Person{};
  // The returned number names the call. The server object is a temporary and gone after this
  // statement, so the cancelling goes by that number alone.
  const uint64_t call = PersonServer().getUser("2", [&](Result<Person> person) {
    ++calls;
    got = std::move(person);
  });
  PersonServer::cancel(call);
  ASSERT_TRUE(waitFor([&] { return calls > 0; }));
  // The wait gives a second ending, such as one from the late reply, the chance to be counted.
  EXPECT_TRUE(waitUntilQuiet());
  EXPECT_EQ(calls, 1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code(), Error::Code::Cancelled);
  EXPECT_EQ(got.error().message(), "");
}

// ---- the card's person -------------------------------------------------------------------

class PersonCardModelServerTest : public PersonServerTest {
 protected:
  // The base set-up comes first because it starts from the login and an empty log; the script
  // added here answers the person requests of the tests below.
  void SetUp() override {
    PersonServerTest::SetUp();
    // Person 2 answers late; everybody else at once.
    server.onMethod("getuser", [](const RecordedRequest& r) {
      // The reply repeats the id it was asked for, and the name tells which request filled the
      // card: person 2 gives one name, the others share another.
      const std::string id = r.paramOr("userid");
      Reply reply = Reply::json(Value{{"id", id}, {"lastname", id == "2" ? "李四" : "王五"}});
      // The delay lets a reply asked for later overtake this one, which is the order the tests
      // about outdated replies need.
      if (id == "2") reply.delay = 0.4;
      return reply;
    });
  }
  // Fetches the model's person, recording what the listener hears.
  void fetch(PersonCardModel& model) {
    // The listener holds the fixture and not the model, so it stays valid when a test destroys the
    // model with a request on the way.
    model.fetch([this](const PersonCardModel::Outcome& outcome) { heard.push_back(outcome); });
  }
  // A marker text keeps a model without a person apart from one whose person has an empty name.
  std::string shown(const PersonCardModel& model) const {
    return model.person() ? model.person()->displayName : "<none>";
  }
  // Outcomes are kept in order and not cleared between the steps of a test, so the expected sizes
  // are running totals.
  std::vector<PersonCardModel::Outcome> heard;
};

TEST_F(PersonCardModelServerTest, AFetchFillsThePersonOrSaysWhyNot) {
  PersonCardModel model;
  model.setUserId("3");
  fetch(model);
  // This is checked before any waiting, so the model has to count as fetching from the moment
  // fetch returns.
  EXPECT_TRUE(model.fetching());
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_FALSE(model.fetching());
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, PersonCardModel::Outcome::Kind::Fill);
  EXPECT_EQ(shown(model), "王五");

  // A refusal: the person shown stays, the words come.
  server.onMethod("getuser", [](const RecordedRequest&) { return Reply::error("没有权限查看此人", "101"); });
  model.setUserId("4");
  fetch(model);
  ASSERT_TRUE(waitUntilQuiet());
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].kind, PersonCardModel::Outcome::Kind::Failure);
  EXPECT_EQ(heard[1].words, "没有权限查看此人");
  // Neither the new user id nor the refusal clears the card, which still shows the person fetched
  // for id 3.
  EXPECT_EQ(shown(model), "王五");
}

TEST_F(PersonCardModelServerTest, ASlowReplyForAPersonTappedEarlierNeverFillsTheCardShownNow) {
  // Tapped 李四 (slow), then 王五: only 王五 is heard, once.
  PersonCardModel model;
  model.setUserId("2");
  fetch(model);
  model.setUserId("3");
  fetch(model);
  ASSERT_TRUE(waitUntilQuiet());
  // Two fetches give one outcome: the replaced one is dropped silently and does not report a
  // cancellation either.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, PersonCardModel::Outcome::Kind::Fill);
  EXPECT_EQ(shown(model), "王五");

  // The card turned to another person without a fetch of its own: the
  // reply about 李四 is nobody's now.
  model.setUserId("2");
  fetch(model);
  model.setUserId("5");
  ASSERT_TRUE(waitUntilQuiet());
  // The total is still the one from the first step, so the outdated reply produced neither a fill
  // nor a failure.
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(shown(model), "王五");

  // A person handed over while 李四 is on the way stays.
  model.setUserId("2");
  fetch(model);
  // Handing a person over ends the fetch at once: the model no longer counts as fetching although
  // the slow reply is still due.
  model.setPerson(Person{.displayName = "张三"});
  EXPECT_FALSE(model.fetching());
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(shown(model), "张三");
}

TEST_F(PersonCardModelServerTest, AReplyForACardThatIsGoneIsHeardByNobody) {
  {
    PersonCardModel model;
    model.setUserId("2");
    // Person 2 answers late, so the model is destroyed at the end of this block while its request
    // is unanswered.
    fetch(model);
  }
  ASSERT_TRUE(waitUntilQuiet());
  EXPECT_TRUE(heard.empty());
  // The request did reach the server, so the silence above comes from the dropped reply and not
  // from a call that was never sent.
  EXPECT_EQ(asked().size(), 1u);
}

// The table every server object has: the person call on each ending.
TEST_F(PersonServerTest, TheCallEndsOnceOnEachEndingOfTheTable) {
  // The table compares one text per ending, made of the kind of failure and its words.
  const std::string cut = "bad reply: " + wordsOf("FailureBadReply");
  // Starts one call and passes its ending to the recorder as text. The recorder is copied into the
  // callback because the call ends after this function has returned; the call number is discarded
  // since nothing here cancels.
  auto person = [](std::function<void(std::string)> record) {
    (void)PersonServer().getUser("2", [record](Result<Person> r) {
      // A success is written as "ok" and the display name, a failure as its kind and words, so
      // both fit the same column of the table.
      record(seen<Person>(r, [](const Person& p) { return p.displayName; }));
    });
  };
  const std::vector<EndingCase> cases = {
      {"person", "client.do", "getuser", Ending::Success, person, "ok 李四"},
      {"person", "client.do", "getuser", Ending::Refusal, person, "server error: 没有权限"},
      {"person", "client.do", "getuser", Ending::CutReply, person, cut},
      {"person", "client.do", "getuser", Ending::SessionRenewed, person, "ok 李四"},
      {"person", "client.do", "getuser", Ending::NoAnswer, person, "network: " + wordsOf("CheckConnection")},
  };
  // The helper sets up each row's ending on the server and compares what was recorded with the
  // row's last field.
  runEndings(server, cases);
}

}  // namespace
}  // namespace nimbra::test
