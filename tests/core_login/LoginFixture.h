#pragma once
// The session pointed at an in-process demo server on loopback, with the
// login screen's switches set as a remembering, manual login leaves them, and
// the services wired as the application wires them.
#include <gtest/gtest.h>

#include <string>

#include "app/Wiring.h"
#include "core/Session.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"

namespace logintest {

using nimbra::Session;
using nimbra::test::Reply;
using nimbra::test::TestServer;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

inline platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

class LoginFixture : public nimbra::test::DemoServerFixture {
 protected:
  void SetUp() override {
    DemoServerFixture::SetUp();
    data().login().setLoginRememberMe("1");
    data().login().setLoginAutoLogin("0");
    nimbra::app::wireServices();
  }
};

}  // namespace logintest
