#pragma once
// One recording fake per interface that tests stand in for: a screen or
// engine of a later subsystem, or the home's drawer, reached through the
// services registry or made by class name. Each records what it was asked,
// in fields a test reads; none decides anything of its own beyond what a
// field says (isNavClick follows the drawer's clicks, a chat count is a
// field).
//
// A screen made by class name is kept by the factory madeInto() gives, so a
// test reads the screens the code under test made:
//
//   std::vector<std::shared_ptr<RecordingProcessScreen>> screens;
//   registry.registerFactory<services::ProcessScreen>(
//       services::classname::kParentViewController, madeInto<services::ProcessScreen>(screens));
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Services.h"
#include "home/services/Content.h"
#include "home/services/Handwriting.h"
#include "home/services/MicroBlog.h"
#include "home/services/Workflow.h"
#include "platform/base/Value.h"
#include "platform/ui/ViewController.h"

namespace nimbra::test {

// A factory for the class registry that makes a `T` each time and keeps it
// in `made` (which must outlive the registration).
template <class Base, class T>
std::function<std::shared_ptr<Base>()> madeInto(std::vector<std::shared_ptr<T>>& made) {
  return [&made] {
    auto screen = std::make_shared<T>();
    made.push_back(screen);
    return screen;
  };
}

// The home's side-drawer container. A click opens its panel and a close
// shuts it, as isNavClick tells; every request is in `calls` in order.
class RecordingDrawer : public platform::ViewController, public services::SideDrawer {
 public:
  std::string className() const override { return "SliderViewController"; }
  void setLeftVC(std::shared_ptr<platform::ViewController> c) override {
    // The container builds its panels when its view loads: both must be
    // there by then.
    leftSetBeforeLoad = !isViewLoaded();
    left = std::move(c);
  }
  void setRightVC(std::shared_ptr<platform::ViewController> c) override {
    rightSetBeforeLoad = !isViewLoaded();
    right = std::move(c);
  }
  std::shared_ptr<platform::ViewController> LeftVC() const override { return left; }
  std::shared_ptr<platform::ViewController> MainVC() const override { return centre; }
  bool isNavClick() const override { return open; }
  void leftItemClick() override {
    calls.push_back("left");
    ++lefts;
    open = true;
  }
  void rightItemClick() override {
    calls.push_back("right");
    ++rights;
    open = true;
  }
  void closeSideBar() override {
    calls.push_back("close");
    ++closes;
    open = false;
  }
  void setLeftSContentOffset(float offset) override { offsets.push_back(offset); }

  std::shared_ptr<platform::ViewController> left, right, centre;
  bool leftSetBeforeLoad = false, rightSetBeforeLoad = false;
  bool open = false;
  std::vector<std::string> calls;
  int lefts = 0, rights = 0, closes = 0;
  std::vector<float> offsets;
};

// The workflow subsystem's process screen.
class RecordingProcessScreen : public platform::ViewController, public services::ProcessScreen {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDictionary(const platform::Value& d) override {
    dictionary = d;
    dictionaries.push_back(d);
  }
  void setWebURL(const std::string& url) override { webURL = url; }
  void showPDFView(const std::string& fileURL) override { pdfs.push_back(fileURL); }

  platform::Value dictionary;  // the last one
  std::vector<platform::Value> dictionaries;
  std::string webURL;
  std::vector<std::string> pdfs;
};

// The item page: what it was told to show, in `calls` in order ("url
// <address>", "name <title>", "title view", "show and load" or "show"), and
// the answers the native services gave it, in `answers` in order
// ("palette <key> <function>", "palette reply <reply> <function>", "speech
// <key> <function> close|open", "location <where> <function> close|open",
// "qr <text> <function>").
class RecordingItemPage : public platform::ViewController,
                          public services::ItemPage,
                          public services::PaletteReplyPage {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setGroup(const std::string&) override {}
  void setModule(const std::string&) override {}
  void setScope(const std::string&) override {}
  void setDetail(const std::string&) override {}
  void setType(const std::string&) override {}
  void setSubject(const std::string&) override {}
  void initData(const platform::Value&) override {}
  void setMainDelegate(std::weak_ptr<services::MainViewDelegate>) override {}
  void placeInContainer(const std::shared_ptr<platform::View>&, const platform::Rect&) override {}
  void leftButtonPressed() override {}
  void rightButtonPressed() override {}
  void setWebURL(const std::string& url) override {
    webURL = url;
    calls.push_back("url " + url);
  }
  void setName(const std::string& n) override {
    name = n;
    calls.push_back("name " + n);
  }
  void showTitleView() override { calls.push_back("title view"); }
  void showView(bool load) override { calls.push_back(load ? "show and load" : "show"); }
  void processPalette(const std::string& key, const std::string& function) override {
    answers.push_back("palette " + key + " " + function);
  }
  void processSpeech(const std::string& key, const std::string& function, bool close) override {
    answers.push_back("speech " + key + " " + function + (close ? " close" : " open"));
  }
  void processLocation(const std::string& where, const std::string& function, bool close) override {
    answers.push_back("location " + where + " " + function + (close ? " close" : " open"));
  }
  void processQRCode(const std::string& text, const std::string& function) override {
    answers.push_back("qr " + text + " " + function);
  }
  void answerPaletteReply(const std::string& reply, const std::string& function) override {
    answers.push_back("palette reply " + reply + " " + function);
  }

  std::string webURL, name;
  std::vector<std::string> calls;
  std::vector<std::string> answers;
};

// The attachment viewer: the payload it was given.
class RecordingDocumentViewer : public platform::ViewController, public services::DocumentViewer {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDownloadDict(const platform::Value& d) override { downloadDict = d; }
  platform::Value downloadDict;
};

// The chat engine: logins counted, the unread count a field.
class RecordingChatEngine : public services::ChatEngine {
 public:
  void disconnect() override { ++disconnects; }
  void loginMessgeServicer() override { ++logins; }
  std::string checkAllunreadCount() override { return unread; }
  bool sessionOnline() const override { return online; }
  std::string ownAddress() const override { return address; }
  void setCheckIsLogin(bool wait) override { calls.push_back(wait ? "setCheckIsLogin:YES" : "setCheckIsLogin:NO"); }
  void setupStream() override { calls.push_back("setupStream"); }
  bool connect() override {
    calls.push_back("connect");
    return connects;
  }
  void checkUnreadCount(const std::string& loginId) override { calls.push_back("checkUnreadCount:" + loginId); }

  std::string unread = "0";
  int logins = 0, disconnects = 0;
  // The session as the person cards see it, and what they asked, in order.
  bool online = false;
  bool connects = true;
  std::string address;
  std::vector<std::string> calls;
};

// The handwriting palette: what its opener hands it; a test answers as the
// palette through `delegate`.
class RecordingPalette : public platform::ViewController, public services::Palette {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDelegate(std::weak_ptr<services::PaletteDelegate> d) override { delegate = std::move(d); }
  void setUpLoadType(const std::string& t) override { uploadType = t; }
  void setIsShowPaletteView(bool on) override { showPaletteView = on; }
  void setPaletteDic(const platform::Value& v) override { paletteDic = v; }
  void setSetDic(const platform::Value& v) override { setDic = v; }
  void setWordImgArray(const platform::Value& v) override { wordImgArray = v; }

  std::weak_ptr<services::PaletteDelegate> delegate;
  std::optional<std::string> uploadType;
  std::optional<bool> showPaletteView;
  std::optional<platform::Value> paletteDic, setDic, wordImgArray;
};

// The micro-blog's requests: each kept with its completions, for the test
// to answer.
class RecordingMicroBlogRequests : public services::MicroBlog {
 public:
  struct Request {
    platform::Value params;
    Success success;
    Failure failure;
  };
  void statusesWithSuccess(Success success, Failure failure, platform::Value params) override {
    requests.push_back({std::move(params), std::move(success), std::move(failure)});
  }
  std::vector<Request> requests;
};

}  // namespace nimbra::test
