/*
 * Stands in for whole screens by storing what it is told: each override that records puts its
 * arguments in a public member, and the test reads that member after driving the home. Lists keep
 * every call in order, while fields such as lastModule keep only the latest one. Nothing here
 * empties a list, so a test that wants only later calls clears it first. Screens that answer
 * viewController() return themselves, so they have to be owned by a shared_ptr.
 */
#pragma once
// Recording stand-ins for the screens of subsystems the home reaches only
// by class name (the personal centre, the hub, the chat, the schedule, the
// micro-blog, the document viewer) and for the chat engine: each notes the
// calls it gets, in order, so a test sees what the home asked of it.
#include <memory>
#include <string>
#include <vector>

#include "core/Services.h"
#include "home/services/Chat.h"
#include "home/services/Home.h"
#include "home/services/MicroBlog.h"
#include "home/services/Schedule.h"
#include "platform/base/Value.h"
#include "platform/ui/ViewController.h"
#include "tests/support/Fakes.h"

namespace nimbra::test {

// Calls in order, as "name" or "name:argument".
struct CallLog {
  std::vector<std::string> calls;
  void add(std::string call) { calls.push_back(std::move(call)); }
  // Compares the whole entry, not its beginning: after "display:13", count("display:") is still 0
  // and count("display:13") is 1.
  size_t count(const std::string& call) const {
    size_t n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
};

class RecordingPersonalCentre : public platform::ViewController, public services::PersonalCentre {
 public:
  std::string className() const override { return "RecordingPersonalCentre"; }
  void getSignStatus() override { log->add("getSignStatus"); }
  void reloadUserInfo() override { log->add("reloadUserInfo"); }
  void loadRightNumbers() override { log->add("loadRightNumbers"); }
  void displayFunctionViewWithModule(const platform::Value& module,
                                     const services::FunctionViewArgument& other) override {
    // Only the module's "module" text goes into the entry, so {"module": "13"} is logged as
    // "display:13"; the full arguments are kept beside the log, for the last call only.
    log->add("display:" + platform::stringOf(module, "module"));
    lastModule = module;
    lastArgument = other;
  }
  void addLodingviewOnfunctionView() override { log->add("addLoading"); }
  void removeLodingviewOnfunctionView() override { log->add("removeLoading"); }

  // Shared, so a test that copies the pointer can still read the log after the screen itself is
  // gone.
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  platform::Value lastModule;
  services::FunctionViewArgument lastArgument;
};

class RecordingHub : public platform::ViewController, public services::MainViewHub {
 public:
  std::string className() const override { return "RecordingHub"; }
  void navigationItemPressed(const platform::Value& entry) override { entries.push_back(entry); }
  std::vector<platform::Value> entries;
};

class RecordingChatHome : public platform::ViewController, public services::ChatHome {
 public:
  std::string className() const override { return "RecordingChatHome"; }
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void itemBarlable(int itemIndex, int tag) override {
    // Index 2 with tag 5 is kept as "2/5".
    tabs.push_back(std::to_string(itemIndex) + "/" + std::to_string(tag));
  }
  std::vector<std::string> tabs;
};

class RecordingSchedule : public platform::ViewController, public services::ScheduleScreen {
 public:
  std::string className() const override { return "RecordingSchedule"; }
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setModuleInfo(const platform::Value& info) override { moduleInfo = info; }
  platform::Value moduleInfo;
};

// Records nothing: a test can only see that it was created and shown.
class RecordingMicroBlog : public platform::ViewController, public services::MicroBlogScreen {
 public:
  std::string className() const override { return "RecordingMicroBlog"; }
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
};

class RecordingMicroBlogModule : public services::MicroBlogModule {
 public:
  void setModuleconfig(const platform::Value& entry) override { entries.push_back(entry); }
  // Gives back the newest entry, and an empty Value before the first one, since back() on an empty
  // vector is undefined.
  platform::Value moduleconfig() const override { return entries.empty() ? platform::Value() : entries.back(); }
  std::vector<platform::Value> entries;
};

}  // namespace nimbra::test
