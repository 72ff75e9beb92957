/*
 * Lays out an entry's complete text as blocks, in the background when started through load, and
 * keeps the result for the page.
 */
#include "microblog/entries/models/WholeText.h"

#include <utility>

#include "microblog/models/Background.h"
#include "microblog/models/EntryText.h"
#include "platform/graphics/Font.h"

namespace nimbra::microblog {

std::vector<TextBlock> WholeText::layOut(const std::string& markup, double width) {
  platform::RichTextStyle style;
  style.font = platform::Font::named("MicrosoftYaHei", kFontSize);
  return platform::layOutTextBlocks(ShownText::whole(markup), style, width, kBlockLength);
}

void WholeText::load(std::string markup, double width, std::function<void()> done) {
  Background::run(
      weak_.weak(), [markup = std::move(markup), width] { return layOut(markup, width); },
      [done = std::move(done)](WholeText& self, std::vector<TextBlock> blocks) {
        // The blocks and the ready flag are set before the callback, so `done` can already read
        // them. A later load that lands replaces the earlier blocks.
        self.blocks_ = std::move(blocks);
        self.ready_ = true;
        if (done) done();
      });
}

}  // namespace nimbra::microblog
