#pragma once
// What the window walks ask of every screen they open in the desktop
// window: that it finished (nothing on the server road, nothing moving, no
// shown page still loading) and that it shows no failure text.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "microblog/models/Background.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace nimbra::test::screens {

// Calls `visit` for every view shown in the client's windows.
inline void eachShownView(const std::function<void(const platform::View::Ptr&)>& visit) {
  std::function<void(const platform::View::Ptr&)> walk = [&](const platform::View::Ptr& v) {
    if (!v || v->isHidden() || v->alpha() <= 0.01) return;
    visit(v);
    for (const auto& sub : v->subviews()) walk(sub);
  };
  for (const auto& w : platform::Window::visibleWindows()) walk(w);
}

// The screen of class `T` that serves a table shown within `view`.
template <class T>
std::shared_ptr<T> screenIn(const platform::View::Ptr& view) {
  if (!view) return nullptr;
  if (auto table = std::dynamic_pointer_cast<platform::TableView>(view))
    if (auto found = std::dynamic_pointer_cast<T>(table->dataSource())) return found;
  for (const auto& sub : view->subviews())
    if (auto found = screenIn<T>(sub)) return found;
  return nullptr;
}

// Whether the screen has finished: nothing out on the server road, no
// reply still being read or laid out aside (the micro-blog reads its pages
// on a worker of its own: an answered request is not yet rows on the
// screen), no move under way, no page of a shown web view still loading.
inline bool finished(const platform::NavigationController::Ptr& stack) {
  if (ServerCall::shared().pending() != 0 || platform::Animation::runningCount() != 0) return false;
  if (microblog::Background::inFlight() != 0) return false;
  if (stack && stack->isTransitioning()) return false;
  bool loading = false;
  eachShownView([&](const platform::View::Ptr& v) {
    if (auto web = std::dynamic_pointer_cast<platform::WebView>(v)) loading = loading || web->isLoading();
  });
  return !loading;
}

// The failure texts shown: the words of every kind of server failure, the
// endless loading text, and a server's bare "not found" page.
inline std::vector<std::string> failureTextsShown() {
  std::vector<std::string> words;
  for (const char* key : {"CheckConnection", "FailureTimedOut", "FailureServerStatus", "FailureBadReply",
                          "FailureSessionLost", "System error", "Loading Data"})
    words.push_back(platform::localizedString(key));
  std::vector<std::string> found;
  eachShownView([&](const platform::View::Ptr& v) {
    std::string text;
    if (auto label = std::dynamic_pointer_cast<platform::Label>(v)) text = label->text();
    if (auto web = std::dynamic_pointer_cast<platform::WebView>(v))
      if (web->html().find("not found") != std::string::npos) found.push_back("a page: " + web->currentURL());
    for (const auto& w : words)
      if (!text.empty() && !w.empty() && text.find(w) != std::string::npos) found.push_back(text);
  });
  return found;
}

// The labels shown within `root` whose text does not fit them: a one-line
// label narrower than its text (drawn cut, with "…") or lower than a line
// of its font (its descenders cut off), a wrapping one lower than its
// lines. Labels that shrink their font to fit are left out. Each as
// "text (why)".
inline std::vector<std::string> cutLabels(const platform::View::Ptr& root) {
  std::vector<std::string> cut;
  std::function<void(const platform::View::Ptr&)> walk = [&](const platform::View::Ptr& v) {
    if (!v || v->isHidden() || v->alpha() <= 0.01) return;
    if (auto label = std::dynamic_pointer_cast<platform::Label>(v);
        label && !label->text().empty() && !label->adjustsFontSizeToFitWidth()) {
      const platform::Rect b = label->bounds();
      const platform::Font& font = label->font();
      if (label->numberOfLines() == 1) {
        const double wide = platform::measureText(label->text(), font).width;
        if (wide > b.width() + 0.5) cut.push_back(label->text() + " (" + std::to_string(wide) + " wide in " +
                                                   std::to_string(b.width()) + ")");
        else if (font.lineHeight() > b.height() + 0.5)
          cut.push_back(label->text() + " (a line is " + std::to_string(font.lineHeight()) + " high in " +
                        std::to_string(b.height()) + ")");
      } else {
        const double high =
            platform::boundingSize(label->text(), font, b.width(), label->lineBreakMode(), label->numberOfLines()).height;
        if (high > b.height() + 0.5)
          cut.push_back(label->text() + " (" + std::to_string(high) + " high in " + std::to_string(b.height()) + ")");
      }
    }
    for (const auto& sub : v->subviews()) walk(sub);
  };
  walk(root);
  return cut;
}

// The alerts shown, as "title message", each dismissed so the walk goes on.
inline std::vector<std::string> takeAlerts() {
  std::vector<std::string> said;
  for (const auto& alert : platform::AlertView::visibleAlerts()) {
    said.push_back(alert->title + " " + alert->message);
    alert->dismissWithClickedButtonIndex(0, false);
  }
  return said;
}

}  // namespace nimbra::test::screens
