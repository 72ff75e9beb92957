#pragma once
// What the home needs of the micro-blog: its request helper
// and module entry (registry services), its home screen, the location page
// and the attention lists (created by class name), and the person record
// of its attention list.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra::services {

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
  // object, `failure` why there is none, its message in the words a user
  // reads. Exactly one of them runs, on the main thread. Callers leave the
  // session key out: the helper sends it as the request's marked key field
  // (ServerRequest::sessionKeyField), so no copy of the key travels as
  // text; a session the server dropped is not renewed for these requests
  // (the failure says the session ended).
  virtual void statusesWithSuccess(Success success, Failure failure, platform::Value params) = 0;
};

// ---------------------------------------------------------------------------
// Micro-blog: the location page and the attention lists
// ---------------------------------------------------------------------------
// The page that shows where a micro-blog entry was written ("MapView"), a
// web page inside the main screen, implemented by the micro-blog subsystem
// and created by class name; the router makes one for module "1001".
class MicroBlogLocationPage {
 public:
  virtual ~MicroBlogLocationPage() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The location id of the entry.
  virtual void setMapDetail(const std::string& locationId) = 0;
  virtual void showView(bool load) = 0;
};

namespace classname {
inline constexpr const char* kMicroBlogMapView = "MapView";
// The lists of followed people and of followers: plain view controllers
// the personal centre pushes.
inline constexpr const char* kMyAttentionViewController = "MyAttentionViewController";
inline constexpr const char* kAttentionMeViewController = "AttentionMeViewController";
// The entry editor, writing a new entry for today with no opener to tell.
inline constexpr const char* kNewBlogViewController = "NewBlogViewController";
}  // namespace classname

// ---------------------------------------------------------------------------
// Micro-blog
// ---------------------------------------------------------------------------
// The micro-blog home screen ("WeiboViewController"), implemented by the
// micro-blog subsystem and created by class name; the module container
// creates one at the first visit of a micro-blog module and keeps it.
class MicroBlogScreen {
 public:
  virtual ~MicroBlogScreen() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
};

// The micro-blog's module entry, read by the micro-blog's requests (its
// "module" and "scope"). Implemented by the micro-blog subsystem as a
// registry service (one per process); the module container hands it the
// entry it opens.
class MicroBlogModule {
 public:
  virtual ~MicroBlogModule() = default;
  virtual void setModuleconfig(const platform::Value& entry) = 0;
  virtual platform::Value moduleconfig() const = 0;
};

namespace classname {
inline constexpr const char* kWeiboViewController = "WeiboViewController";
}  // namespace classname

}  // namespace nimbra::services
