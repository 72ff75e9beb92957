#pragma once
// What the page for a blog the user may not read shows, without its views:
// its title, its notice and whether it offers to apply for attention (only
// when the blog's owner may grant it, status 0), and the application.
//
// The status is the blog's answer as it came, text or number, read as an
// integer the way a number is read from the front of a text: leading
// blanks, a sign, digits ("-1", " 0", "2abc" → 2); text with no number in
// front reads as 0.
//
// Main thread only.
#include <functional>
#include <string>

#include "microblog/models/AttentionServer.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace nimbra::microblog {

class NoStatusPage {
 public:
  NoStatusPage(const platform::Value& status, std::string userid, std::string username);

  static int statusNumber(const platform::Value& status);

  int status() const { return status_; }
  // The name followed by the localised "Work in Weibo".
  std::string title() const;
  // Status 0: the owner may grant leave ("please link him"); -1: nobody
  // may ("please let him"); any other status: nothing to say.
  std::string notice() const;
  bool offersApplication() const { return status_ == 0; }

  // Sends one application (every tap sends one); `done` hears whether the
  // server took it.
  void apply(std::function<void(const platform::Result<void>&)> done);

 private:
  int status_;
  std::string userid_, username_;
  AttentionServer server_;
};

}  // namespace nimbra::microblog
