#pragma once
// The rows of a long text shown in blocks (platform::layOutTextBlocks): the
// pages that open the whole of a text a row or a bubble cuts short (a
// micro-blog entry, a chat text) show it so, a block a row.
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/RichText.h"
#include "platform/ui/TableView.h"

namespace nimbra {

// The row of `block` (none: an empty row) in `table`: a rich-text label in
// `font` and `color`, `width` points wide from `x`, reused by `identifier`.
platform::TableViewCell::Ptr textBlockCell(platform::TableView& table, const char* identifier,
                                           const platform::TextBlock* block, const platform::Font& font,
                                           platform::Color color, double x, double width);

}  // namespace nimbra
