#pragma once
// The whole text of a chat message on a page of its own. A bubble shows a
// text up to its bounds (MessageRowLayout: kBubbleCharacters,
// kBubbleLines) and ends a longer one with "…"; a tap on it opens this
// page: under a back bar titled as the conversation, the text in blocks of
// at most kBlockLength characters, a row each, so that drawing the page
// costs what shows. The blocks are cut and measured on a worker of their
// own while "Loading" shows: a text of megabytes never holds the main
// thread, and blocks of a page that went land nowhere.
//
// Main thread only (layOut: any thread).
#include <memory>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/graphics/RichText.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/NavigationBarView.h"

namespace nimbra::chat {

class WholeTextViewController final : public platform::ViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate,
                                      public NavigationBarViewDelegate {
 public:
  static constexpr const char* kClassName = "WholeTextViewController";
  // Characters (UTF-16 units) of a block at most; a block ends at a line
  // end within it where it can (see platform::splitRichText).
  static constexpr size_t kBlockLength = 2000;
  static constexpr double kMargin = 10;
  static constexpr double kFontSize = 17;

  using Block = platform::TextBlock;
  // `text` (plain, as the chat stores it) in blocks measured `width` wide.
  static std::vector<Block> layOut(const std::string& text, double width);
  // Waits until the blocks handed to the worker are made (tests).
  static bool waitForBackground(double timeout = 60.0);

  WholeTextViewController(std::string text, std::string title);
  std::string className() const override { return kClassName; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // The blocks are here (and the table shows them).
  bool ready() const { return ready_; }
  const std::vector<Block>& blocks() const { return blocks_; }
  const std::string& text() const { return text_; }

  std::shared_ptr<NavigationBarView> navView;
  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::Label> loading;

  // TableViewDataSource / TableViewDelegate
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;
  std::optional<platform::IndexPath> willSelectRow(platform::TableView&, const platform::IndexPath&) override {
    return std::nullopt;
  }

  // NavigationBarViewDelegate: back pops the page.
  void clickBackt() override;
  void clickSelect() override {}
  void changeSelectViewColorHighLight() override {}
  void changeSelectViewColorNomal() override {}

 private:
  void landed(std::vector<Block> blocks);

  std::string text_, title_;
  std::vector<Block> blocks_;
  bool ready_ = false;
  // Last: blocks still on their way land nowhere once the page went.
  platform::WeakPtrFactory<WholeTextViewController> weak_{this};
};

}  // namespace nimbra::chat
