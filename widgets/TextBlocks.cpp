/*
 * Builds or reuses one table row for a block of text: the label is made once per cell, and its
 * frame and text are set again for each block.
 */
#include "widgets/TextBlocks.h"

#include <memory>
#include <utility>

#include "platform/ui/RichTextLabel.h"

namespace nimbra {

platform::TableViewCell::Ptr textBlockCell(platform::TableView& table, const char* identifier,
                                           const platform::TextBlock* block, const platform::Font& font,
                                           platform::Color color, double x, double width) {
  auto cell = table.dequeueReusableCell(identifier);
  std::shared_ptr<platform::RichTextLabel> label;
  if (cell) {
    // Relies on the label being the first subview of the content view, as the branch below adds
    // it.
    label = std::dynamic_pointer_cast<platform::RichTextLabel>(cell->contentView()->subviews().front());
  } else {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, identifier);
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    label = std::make_shared<platform::RichTextLabel>();
    // Font and colour are set on new cells only, so rows that differ in them need different
    // identifiers.
    label->setFont(font);
    label->setTextColor(color);
    cell->contentView()->addSubview(label);
  }
  if (!block) return cell;
  label->setFrame(platform::Rect(x, 0, width, block->height));
  label->setRichText(block->text);
  return cell;
}

}  // namespace nimbra
