#pragma once
// The demo user's "nimbra.db" opened with its tables, the session
// pointed at the in-process demo server (not logged in unless a test logs
// in), and a recording device calendar registered for the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Registry.h"
#include "schedule/ScheduleStore.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/RecordingCalendar.h"

namespace nimbra::test {

class ScheduleFixture : public DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    data().initDB();
    ASSERT_TRUE(data().createData());
    services::Registry::set<ScheduleCalendar>(calendar);
  }
  void TearDown() override {
    services::Registry::set<ScheduleCalendar>(nullptr);
    DemoServerFixture::TearDown();
  }

  static ScheduleData entry(const std::string& title, const std::string& start, const std::string& end,
                            const std::string& touser = "7") {
    ScheduleData e;
    e.title = title;
    e.startdate = start;
    e.enddate = end;
    e.touser = touser;
    e.canedit = "1";
    e.canfinish = "1";
    return e;
  }
  // Stores `e` and returns it as read back (with its local id).
  ScheduleData stored(const ScheduleData& e) {
    EXPECT_TRUE(store.updateScheduleData({e}));
    ScheduleQuery all;
    all.includeDeleted = true;
    for (const ScheduleData& row : store.getSchedules(all))
      if (row.title == e.title) return row;
    ADD_FAILURE() << "not stored: " << e.title;
    return e;
  }
  // Every row, deleted ones too, in start order.
  std::vector<ScheduleData> rows() const {
    ScheduleQuery all;
    all.includeDeleted = true;
    return store.getSchedules(all);
  }
  static std::vector<std::string> titles(const std::vector<ScheduleData>& entries) {
    std::vector<std::string> out;
    for (const ScheduleData& e : entries) out.push_back(e.title);
    return out;
  }

  ScheduleStore store;
  std::shared_ptr<RecordingCalendar> calendar = std::make_shared<RecordingCalendar>();
};

}  // namespace nimbra::test
