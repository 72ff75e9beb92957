// The entry form's model saving, deleting and finishing through the
// schedule's server, against the demo server and without a window: what
// the form is told when it worked, and the reason its user reads when it
// did not.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/Session.h"
#include "platform/base/Localization.h"
#include "schedule/ScheduleForm.h"
#include "schedule/ScheduleServer.h"
#include "tests/schedule_store/ScheduleFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::Value;

std::string words(const char* key) { return platform::localizedString(key); }

// Each test starts logged in to the demo server, with its own store and calendar. A form's save or
// operation is handed to ended(), which turns the single callback into a text to compare.
class FormSaveTest : public ScheduleFixture {
 protected:
  void SetUp() override {
    ScheduleFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(loginToDemo());
    ASSERT_TRUE(defaults().setString("4.60", Session::kDefaultsServerVersion));
    address.module = "4";
    address.scope = "5";
  }
  // Runs `start` on the form and waits for its one ending: "" for a
  // success, else the reason.
  std::string ended(const std::function<void(ScheduleForm::Ended)>& start) {
    int calls = 0;
    // Stays in place if the form never reports, so silence cannot be mistaken for the empty text
    // of a success.
    std::string reason = "<none>";
    start([&](const platform::Result<void>& outcome) {
      ++calls;
      reason = outcome ? "" : outcome.error().message();
    });
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    // A second, mistaken ending could arrive after the first. Settling and emptying the store's
    // queue give it time to show before the count is checked, and the rows a test reads next are
    // then final.
    settle();
    EXPECT_TRUE(ScheduleServer::storeQueue()->waitIdle(nimbra::test::scaledWait(10)));
    EXPECT_EQ(calls, 1);
    return reason;
  }

  ModuleAddress address;
};

TEST_F(FormSaveTest, ASaveSaysWhyItFailed) {
  struct Case {
    const char* name;
    // Run after the case's reset and login, right before the save, so the login itself is not met
    // by the scripted failure.
    std::function<void()> script;
    bool stored;  // an entry of the store, with a device event
    std::string reason;
  };
  const Case cases[] = {
      {"saved", [] {}, false, ""},
      {"refused in the server's words",
       [this] {
         server.onMethod("postjson", [](const RecordedRequest&) {
           return Reply::json(Value{{"result", "0"}, {"error", "该时段已有日程"}});
         });
       },
       false, "该时段已有日程"},
      {"refused without words",
       [this] { server.onMethod("postjson", [](const RecordedRequest&) { return Reply::json(Value{{"result", "0"}}); }); },
       false, words("FailureServerStatus")},
      {"an expired session is renewed and the save goes through",
       [this] { server.demo().closeSession(data().login().resultServerSessionKey()); }, false, ""},
      {"no answer", [this] { data().settings().setServerPort("1"); }, false, words("CheckConnection")},
      {"the calendar refused the edit", [this] { calendar->refuseSave = true; }, true,
       words("ScheduleNotInCalendar")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the case before may have left: scripted replies, a wrong port, a closed session
    // or a refusing calendar. The address has to be right again before the login, which needs the
    // server.
    server.clearScripts();
    pointAt(data(), server);
    loginToDemo();
    calendar->refuseSave = false;
    ASSERT_TRUE(store.deleteAllScheduleData());
    ScheduleData e = entry("", "2026-03-05 09:00:00", "2026-03-05 10:00:00", "1");
    // The other cases save a new entry. The calendar can only refuse an edit of an event it is
    // linked to, so this one is stored first with a device event id, and the form gets the stored
    // copy.
    if (c.stored) {
      e.title = "周会";
      e.MID = "E1";
      e = stored(e);
    }
    c.script();
    ScheduleForm form;
    form.setEntry(e);
    // No value means the form has no objection. The title and notes typed by the user are handed
    // over here, before the save.
    ASSERT_EQ(form.checkForSave("周会", "带上周报"), std::nullopt);
    EXPECT_EQ(ended([&](ScheduleForm::Ended done) { form.save(address, std::move(done)); }), c.reason);
  }
}

TEST_F(FormSaveTest, ARefusedCreateLeavesNoRowAndItsRetryIsOneEntrySentOnce) {
  ASSERT_TRUE(store.deleteAllScheduleData());
  int refusals = 2;
  // The counter goes 2, 1, 0: the first two requests are refused, and the third is accepted with
  // the id 901, which the stored row must then carry.
  server.onMethod("postjson", [&refusals](const RecordedRequest&) {
    if (refusals-- > 0) return Reply::json(Value{{"result", "0"}, {"error", "该时段已有日程"}});
    return Reply::json(Value{{"result", "1"}, {"data", Value{{"id", "901"}}}});
  });
  server.clearLog();
  ScheduleForm form;
  form.setEntry(entry("", "2026-03-05 09:00:00", "2026-03-05 10:00:00", "1"));
  ASSERT_EQ(form.checkForSave("周会", "带上周报"), std::nullopt);
  // The same form is saved again each time, so a refusal must leave its entry fit to be sent as a
  // create once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(ended([&](ScheduleForm::Ended done) { form.save(address, std::move(done)); }), "该时段已有日程");
    // A refused create changes nothing on the phone.
    EXPECT_TRUE(rows().empty()) << rows().size() << " rows";
  }
  EXPECT_EQ(ended([&](ScheduleForm::Ended done) { form.save(address, std::move(done)); }), "");
  const auto all = rows();
  // Fatal, because the lines below read the first row.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].title, "周会");
  EXPECT_EQ(all[0].EID, "901");
  size_t creates = 0;
  // Other operations go through the same method, so creates are picked out by their operation.
  for (const RecordedRequest& r : server.requestsTo("client.do", "postjson"))
    if (r.paramOr("operation") == "create") ++creates;
  EXPECT_EQ(creates, 3u);  // two refused, one taken
}

TEST_F(FormSaveTest, ADeleteOrFinishEndsOnceWithItsOutcome) {
  // Only a delete succeeds. The reply carries the error words in both cases, so the form has to
  // judge by the result and not by the presence of a message.
  server.onMethod("postjson", [](const RecordedRequest& r) {
    return Reply::json(Value{{"result", r.paramOr("operation") == "del" ? "1" : "0"}, {"error", "已归档"}});
  });
  ScheduleData e = entry("周会", "2026-03-05 09:00:00", "2026-03-05 10:00:00", "1");
  e.EID = "88";
  ScheduleForm form;
  form.setEntry(stored(e));
  // Finishing comes first because the delete removes the row. The refused finish must not keep the
  // same form from deleting afterwards.
  EXPECT_EQ(ended([&](ScheduleForm::Ended done) { form.operate(address, ScheduleServer::kFinish, std::move(done)); }),
            "已归档");
  EXPECT_EQ(ended([&](ScheduleForm::Ended done) { form.operate(address, ScheduleServer::kDelete, std::move(done)); }),
            "");
  EXPECT_TRUE(rows().empty());
}

}  // namespace
}  // namespace nimbra::test
