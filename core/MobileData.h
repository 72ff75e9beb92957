#pragma once
// The maker of the session: MobileData builds the one Session of the run on
// first use and holds it; everything else reaches the session through
// Session::current(). Tests start every case with a fresh session read from
// the new sandbox (the platform's reset hook drops the old one).
#include <memory>

#include "core/Session.h"

namespace nimbra {

class MobileData {
 public:
  // The single instance, created on first use under a once-only guard.
  static MobileData& sharedInstance();

  Session& session() { return *session_; }

  MobileData(const MobileData&) = delete;
  MobileData& operator=(const MobileData&) = delete;

 private:
  MobileData();
  std::unique_ptr<Session> session_;
};

}  // namespace nimbra
