#pragma once
// What the home screens (and the module content screens above them) need of
// the subsystems built later: one small interface per neighbouring
// subsystem, in a block named after it.
//
// The home may not include the headers of later subsystems (dependencies
// point down only), so each need is an interface here that the owning
// subsystem implements. An implementation is found in one of two ways:
//   - a service of the subsystem: in the registry, services::Registry::get<T>()
//     (core/Registry.h), filled at start by app/Wiring.cpp;
//   - an object the screens create as they go (a plain initialiser in the
//     subsystem): by class name through platform::ClassRegistry, under the
//     name given next to the interface, as a std::shared_ptr of the
//     interface type.
// An empty slot or an unregistered name means the feature is absent: the
// screens leave it out, nothing stands in for it.
//
// Records of later subsystems travel as they are: forward-declared here
// and read through the interface of their subsystem, or, where the home
// also writes them, as an interface the record implements.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace platform {
class ViewController;
}

namespace nimbra {
// The directory's person record (directory/QuelorPersonMode.h).
class QuelorPersonMode;
using QuelorPersonModePtr = std::shared_ptr<QuelorPersonMode>;
}  // namespace nimbra

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Organisation directory store
// ---------------------------------------------------------------------------

// The fields of a person record the people rows show ("" when unset).
struct PersonFields {
  std::string uId;
  std::string name;
  std::string title;
  std::string subCompanyName;
  std::string departmnetName;  // the record's own spelling
  std::string headUrl;         // avatar path on the server
  std::string mobile;
  std::string email;
  std::string loginid;
};

// Reads person records for the home's screens. In the registry.
class DirectoryPersons {
 public:
  virtual ~DirectoryPersons() = default;
  virtual PersonFields fields(const QuelorPersonMode& person) = 0;
};

// ---------------------------------------------------------------------------
// Contacts and person pickers
// ---------------------------------------------------------------------------

// The person actions of the contacts subsystem: call, SMS, chat, mail or a
// schedule entry with a colleague. Created by class name (kCallORMessage),
// one per people row.
class CallORMessage {
 public:
  static constexpr const char* kClassName = "CallORMessage";
  // What doSomethingWithString does with its text.
  enum Type { kCall = 1, kSMS = 2, kChat = 3, kMail = 4, kSchedule = 5 };

  virtual ~CallORMessage() = default;
  // The person the next action is for.
  virtual void setPersonMode(QuelorPersonModePtr person) = 0;
  // The screen whose navigation controller a chat is pushed on.
  virtual void setCurrentViewController(std::weak_ptr<platform::ViewController> controller) = 0;
  // Runs action `type` (1 to 5) with `text` (a number, login id, address or
  // name); the object answers an empty text itself.
  virtual void doSomethingWithString(const std::string& text, int type) = 0;
};

// ---------------------------------------------------------------------------
// Micro-blog
// ---------------------------------------------------------------------------

// A person of the micro-blog's attention list, as the people rows read and
// write it (the micro-blog's record implements it).
class AttentionModel {
 public:
  virtual ~AttentionModel() = default;
  virtual std::string userid() const = 0;
  virtual std::string username() const = 0;
  virtual std::string jobtitle() const = 0;
  virtual std::string subName() const = 0;
  virtual std::string deptName() const = 0;
  virtual std::string imageUrl() const = 0;
  // "1": not followed yet (the row offers "Add attention").
  virtual std::string isFoucus() const = 0;
  virtual void setIsFoucus(std::string value) = 0;
};

// The micro-blog's request helper. In the registry.
class MicroBlog {
 public:
  using Success = std::function<void(const platform::Value& reply)>;
  using Failure = std::function<void(const platform::Error& error)>;

  virtual ~MicroBlog() = default;
  // Posts `params` (with the micro-blog module's "module" and "scope" added)
  // to the micro-blog's operation page; `success` gets the reply's JSON
  // object, `failure` why there is none. Either may be called on another
  // thread than the main one.
  virtual void statusesWithSuccess(Success success, Failure failure, platform::Value params) = 0;
};

}  // namespace nimbra::services
