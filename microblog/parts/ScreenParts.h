#pragma once
// The parts the micro-blog's screens are built of, made in one place so
// that the screens agree on them: the screen's own view, the back bar of a
// pushed screen, the module's lists, and a dock tab's bar over its list.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "widgets/MyNavBar.h"

namespace nimbra::microblog {

// The height of every bar the module draws (a tab's, a pushed screen's).
inline constexpr double kBarHeight = 44;

// Where a screen's bars start: below the 20-point status strip from
// system 7 on, at the top before.
double statusInset();

// The screen's own view: the size of the screen, white.
void prepareRoot(const platform::View::Ptr& root);

// A pushed screen's title: the status strip (which stays in `root`) and
// below it the back bar titled `title`, 44 high, whose back button calls
// `back`; added to `root`.
MyNavBar::Ptr addBackBar(const platform::View::Ptr& root, const std::string& title, std::function<void()> back);

// The same, the back button calling `screen`'s backClick while it lives.
template <class Screen>
MyNavBar::Ptr addBackBar(const platform::View::Ptr& root, const std::string& title,
                         const std::weak_ptr<Screen>& screen) {
  return addBackBar(root, title, [screen] {
    if (auto s = screen.lock()) s->backClick();
  });
}

// Makes `table` one of the module's lists: no separator lines (the cells
// draw their own), `owner` its source and delegate.
template <class Owner>
void serveList(platform::TableView& table, const std::shared_ptr<Owner>& owner) {
  table.separatorStyle = platform::TableViewCellSeparatorStyle::None;
  table.setDataSource(std::weak_ptr<platform::TableViewDataSource>(owner));
  table.setDelegate(std::weak_ptr<platform::TableViewDelegate>(owner));
}

// A list at `frame`, served by `owner`, added to `root`.
template <class Owner>
std::shared_ptr<platform::TableView> addList(const platform::View::Ptr& root, const platform::Rect& frame,
                                             const std::shared_ptr<Owner>& owner) {
  auto table = std::make_shared<platform::TableView>(frame, platform::TableViewStyle::Plain);
  serveList(*table, owner);
  root->addSubview(table);
  return table;
}

// A dock tab's screen: the drawer bar at the top (it paints the status
// strip itself from system 7 on), titled by what the tab shows (the key
// `titleKey`: the tabs must not all read alike), and below it, down to the
// dock, a list on the module's light grey served by `owner`.
struct TabParts {
  MyNavBar::Ptr bar;
  std::shared_ptr<platform::TableView> table;
};
platform::Rect tabListFrame();
MyNavBar::Ptr addTabBar(const platform::View::Ptr& root, const char* titleKey);
template <class Owner>
TabParts addTabParts(const platform::View::Ptr& root, const std::shared_ptr<Owner>& owner, const char* titleKey) {
  TabParts parts;
  parts.bar = addTabBar(root, titleKey);
  parts.table = addList(root, tabListFrame(), owner);
  parts.table->setBackgroundColor(platform::Color::rgb255(251, 251, 251));
  return parts;
}

}  // namespace nimbra::microblog
