#pragma once
// Server pictures in image views against the demo server on loopback: the
// fixture the picture tests share.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Session.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"
#include "widgets/ServerImage.h"

namespace nimbra::test {

using platform::Image;
using platform::ImageView;

// Two pictures are the same when they encode to the same PNG.
inline std::string pngOf(const Image::Ptr& image) { return image ? image->pngData() : ""; }

class ServerImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Session::current().login().setResultServerSessionKey("K1");
    avatar1 = Image::fromData(*server.demo().dataFile("images/avatar1.png"));
    avatar2 = Image::fromData(*server.demo().dataFile("images/avatar2.png"));
    ASSERT_TRUE(avatar1 && avatar2);
    ASSERT_NE(pngOf(avatar1), pngOf(avatar2));
  }
  // The handlers the tests script use the pictures below, which go before
  // the server: a request still on its way runs none once the body ended.
  void TearDown() override { server.stop(); }

  std::string avatarUrl(int n, const std::string& key = "K1") const {
    return server.url("downloadpic.do") + "?sessionkey=" + key + "&url=/avatars/" +
           std::to_string(n) + ".png";
  }
  static std::shared_ptr<ImageView> makeView() {
    return std::make_shared<ImageView>(platform::Rect(0, 0, 60, 40));
  }
  static bool waitForImage(const std::shared_ptr<ImageView>& view, const Image::Ptr& notThis) {
    return waitFor([&] { return view->image() && view->image() != notThis; }, 10.0);
  }
  // The server has answered what it was asked and the loader has handled it
  // (decoded off the main thread and shown).
  void settle() {
    ASSERT_TRUE(waitFor([&] { return server.inFlight() == 0; }));
    ASSERT_TRUE(waitUntilQuiet());
  }

  TestServer server;
  Image::Ptr placeholder = Image::withColor(platform::Color::rgb255(1, 2, 3), {4, 4});
  Image::Ptr avatar1, avatar2;
};

}  // namespace nimbra::test
