// Registrations end with their subscription, for every kind of source a
// screen listens to: a notification, a control's event, a gesture. A
// registration that has ended is never called, whether it ended before the
// event or during it, and nothing meant for an object that has gone
// reaches a new object built in its storage.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/NotificationCenter.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"

using namespace platform;

namespace {

// Something that can be listened to: make() builds one (a button, a
// recogniser, a notification name), listen() registers an action on it,
// fire() makes it deliver.
struct Source {
  const char* name;
  std::function<std::shared_ptr<void>()> make;
  std::function<Subscription(const std::shared_ptr<void>&, std::function<void()>)> listen;
  std::function<void(const std::shared_ptr<void>&)> fire;
};

std::vector<Source> sources() {
  return {
      {"notification",
       [] {
         static int serial = 0;
         return std::make_shared<std::string>("lifetime-" + std::to_string(++serial));
       },
       [](const std::shared_ptr<void>& s, std::function<void()> action) {
         return NotificationCenter::defaultCenter().observe(*std::static_pointer_cast<std::string>(s),
                                                            [action](const Notification&) { action(); });
       },
       [](const std::shared_ptr<void>& s) {
         NotificationCenter::defaultCenter().post(*std::static_pointer_cast<std::string>(s));
       }},
      {"control target", [] { return std::make_shared<Button>(Rect(0, 0, 40, 40)); },
       [](const std::shared_ptr<void>& s, std::function<void()> action) {
         return std::static_pointer_cast<Button>(s)->addTarget([action](Control&) { action(); },
                                                               ControlEvent::TouchUpInside);
       },
       [](const std::shared_ptr<void>& s) { std::static_pointer_cast<Button>(s)->simulateTap(); }},
      {"gesture target", [] { return std::static_pointer_cast<void>(TapGestureRecognizer::make()); },
       [](const std::shared_ptr<void>& s, std::function<void()> action) {
         return std::static_pointer_cast<TapGestureRecognizer>(s)->addTarget(
             [action](GestureRecognizer&) { action(); });
       },
       [](const std::shared_ptr<void>& s) {
         auto tap = std::static_pointer_cast<TapGestureRecognizer>(s);
         Touch touch;
         tap->touchBegan(touch);
         tap->touchEnded(touch);
         tap->reset();
       }},
  };
}

// A screen-like listener: it keeps its registration as a member and notes
// its own id (read through `this`) when called.
struct Listener {
  Listener(int id, std::vector<int>& heard) : id(id), heard(heard) {}
  void listen(const Source& source, const std::shared_ptr<void>& on) {
    registration = source.listen(on, [this] { heard.push_back(id); });
  }
  int id;
  std::vector<int>& heard;
  Subscription registration;
};

TEST(RegistrationLifetime, ObjectBuiltWhereAnotherWasHearsNothingMeantForIt) {
  for (const Source& source : sources()) {
    SCOPED_TRACE(source.name);
    auto oldSource = source.make();
    auto newSource = source.make();
    std::vector<int> heard;
    alignas(Listener) unsigned char storage[sizeof(Listener)];

    auto* first = new (storage) Listener(1, heard);
    first->listen(source, oldSource);
    source.fire(oldSource);
    EXPECT_EQ(heard, std::vector<int>{1});
    first->~Listener();

    auto* second = new (storage) Listener(2, heard);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first)) << "the same storage";
    second->listen(source, newSource);
    heard.clear();
    source.fire(oldSource);
    EXPECT_TRUE(heard.empty()) << "the first object's registration ended with it";
    source.fire(newSource);
    EXPECT_EQ(heard, std::vector<int>{2});
    second->~Listener();
    source.fire(newSource);
    EXPECT_EQ(heard, std::vector<int>{2});
  }
}

TEST(RegistrationLifetime, ListenerDestroyedByAnEarlierActionOfTheSameEventIsNotCalled) {
  for (const Source& source : sources()) {
    SCOPED_TRACE(source.name);
    auto on = source.make();
    std::vector<int> heard;
    std::optional<Listener> later;
    // Registered first, so it runs first, and takes the later listener away.
    Subscription first = source.listen(on, [&] {
      heard.push_back(0);
      later.reset();
    });
    later.emplace(2, heard);
    later->listen(source, on);
    source.fire(on);
    EXPECT_EQ(heard, std::vector<int>{0});

    // Ending only the subscription (the listener stays) works the same.
    heard.clear();
    later.emplace(3, heard);
    first = source.listen(on, [&] { later->registration.cancel(); });
    later->listen(source, on);
    source.fire(on);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(later->registration.active());
  }
}

TEST(RegistrationLifetime, SubscriptionMayOutliveItsSourceAndEndsNothingThen) {
  for (const Source& source : sources()) {
    SCOPED_TRACE(source.name);
    int calls = 0;
    auto on = source.make();
    Subscription kept = source.listen(on, [&] { ++calls; });
    std::weak_ptr<void> weak = on;
    on.reset();
    // The notification name is only a key; controls and recognisers are gone.
    if (std::string(source.name) != "notification") {
      EXPECT_TRUE(weak.expired());
    }
    kept.cancel();
    EXPECT_FALSE(kept.active());
    EXPECT_EQ(calls, 0);
  }
}

// The calls that name a target address remove only what was added under an
// address: no address, not even the one a subscription's holder lives at,
// reaches a subscription's registration.
TEST(RegistrationLifetime, RemovingByAddressLeavesSubscriptionsAlone) {
  std::vector<int> heard;
  Listener listener(1, heard);
  int adapterCalls = 0;

  auto button = std::make_shared<Button>(Rect(0, 0, 40, 40));
  listener.registration = button->addTarget([&](Control&) { heard.push_back(1); }, ControlEvent::TouchUpInside);
  button->addTarget(&listener, [&](Control&) { ++adapterCalls; }, ControlEvent::TouchUpInside);
  button->simulateTap();
  button->removeTarget(&listener);
  button->removeTarget(nullptr);
  button->simulateTap();
  EXPECT_EQ(adapterCalls, 1);
  EXPECT_EQ(heard, (std::vector<int>{1, 1}));

  heard.clear();
  auto tap = TapGestureRecognizer::make([&](GestureRecognizer&) { ++adapterCalls; });
  Subscription gesture = tap->addTarget([&](GestureRecognizer&) { heard.push_back(2); });
  tap->removeTarget(nullptr);  // the action given to make() goes; the subscription's stays
  Touch touch;
  tap->touchBegan(touch);
  tap->touchEnded(touch);
  EXPECT_EQ(adapterCalls, 1);
  EXPECT_EQ(heard, std::vector<int>{2});

  heard.clear();
  auto& center = NotificationCenter::defaultCenter();
  Subscription observed = center.observe("lifetime-address", [&](const Notification&) { heard.push_back(3); });
  center.addObserver(&listener, "lifetime-address", [&](const Notification&) { ++adapterCalls; });
  center.removeObserver(&listener);
  center.removeObserver(&heard);
  center.post("lifetime-address");
  EXPECT_EQ(adapterCalls, 1);
  EXPECT_EQ(heard, std::vector<int>{3});
}

}  // namespace
