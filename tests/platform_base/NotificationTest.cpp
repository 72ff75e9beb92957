#include <gtest/gtest.h>

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"

using namespace platform;

TEST(NotificationCenter, DeliversOnlyToMatchingNamesAndSenders) {
  auto& center = NotificationCenter::defaultCenter();
  int anyCount = 0, fromA = 0, other = 0;
  int ownerA, ownerB, senderA, senderB;
  center.addObserver(&ownerA, "logout", [&](const Notification&) { ++anyCount; });
  center.addObserver(&ownerB, "logout", [&](const Notification&) { ++fromA; }, &senderA);
  center.addObserver(&ownerB, "hideLoading", [&](const Notification&) { ++other; });

  center.post("logout", &senderB);
  center.post("logout", &senderA);
  EXPECT_EQ(anyCount, 2);
  EXPECT_EQ(fromA, 1);
  EXPECT_EQ(other, 0);

  center.removeObserver(&ownerB);
  center.post("logout", &senderA);
  center.post("hideLoading");
  EXPECT_EQ(anyCount, 3);
  EXPECT_EQ(fromA, 1);
  EXPECT_EQ(other, 0);
}

TEST(NotificationCenter, CarriesUserInfoAndSurvivesRemovalDuringDelivery) {
  auto& center = NotificationCenter::defaultCenter();
  int owner;
  std::string label;
  int second = 0;
  uint64_t secondToken = 0;
  center.addObserver(&owner, "refreshViewByList", [&](const Notification& n) {
    label = n.userInfo.value("label", "");
    center.removeObserver(secondToken);
  });
  secondToken = center.addObserver(&owner, "refreshViewByList", [&](const Notification&) { ++second; });
  center.post("refreshViewByList", nullptr, Value{{"label", "请假"}, {"index", 2}});
  EXPECT_EQ(label, "请假");
  EXPECT_EQ(second, 0) << "an observer removed by an earlier one is not called";
}

TEST(NotificationCenter, PostOnMainWaitsForTheLoop) {
  auto& center = NotificationCenter::defaultCenter();
  int owner, count = 0;
  center.addObserver(&owner, "hideLoading", [&](const Notification&) { ++count; });
  center.postOnMain("hideLoading");
  EXPECT_EQ(count, 0);
  MainLoop::shared().drainMain();
  EXPECT_EQ(count, 1);
}
