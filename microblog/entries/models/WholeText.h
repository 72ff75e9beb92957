#pragma once
// The whole text of an entry for its own page (a row shows a text up to its
// bound: models/EntryText.h). Read whole and laid out in blocks of at most
// kBlockLength characters, a row each, so that drawing the page costs what
// shows. Reading and laying out run on the micro-blog's worker
// (models/Background.h): a text of megabytes never holds the main thread;
// the blocks land when all are laid out, or nowhere when the page went.
#include <functional>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/graphics/RichText.h"

namespace nimbra::microblog {

using platform::TextBlock;

class WholeText {
 public:
  static constexpr size_t kBlockLength = 2000;
  static constexpr double kFontSize = 14;

  // `markup` read and laid out `width` points wide (any thread).
  static std::vector<TextBlock> layOut(const std::string& markup, double width);

  // Starts reading `markup` on the worker; `done` runs on the main thread
  // once the blocks are here.
  void load(std::string markup, double width, std::function<void()> done);
  bool ready() const { return ready_; }
  const std::vector<TextBlock>& blocks() const { return blocks_; }

 private:
  std::vector<TextBlock> blocks_;
  bool ready_ = false;
  // Last: a reading still on its way lands nowhere once the page went.
  platform::WeakPtrFactory<WholeText> weak_{this};
};

}  // namespace nimbra::microblog
