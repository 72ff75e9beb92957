/*
 * Keeps one height per conversation row, in row order, and remembers laid-out heights by record id
 * so that a reload or older rows put in front need few new layouts. reset, prepend and
 * relayPictures fill the list through heightOf, which calls the caller's layout when no remembered
 * height matches; height then reads the list.
 */
#include "chat/conversation/models/RowHeights.h"

#include "chat/conversation/models/MessageRowLayout.h"

namespace nimbra::chat {

// `row` must be below rows.size(); it is not checked here.
double RowHeights::heightOf(const im::MessageRows& rows, size_t row, const Layout& layout) {
  const im::MessageRecord& record = rows[row];
  // A row not read back from its table (stored since: at most the newest
  // few) and a picture are laid out each time.
  if (record.rowId <= 0 || cells::kindOf(record) == cells::Kind::Picture) {
    ++laidOut_;
    return layout(row);
  }
  // In layoutRow the first row always has a time label: a voice row is 25 + 75 = 100 high there,
  // but 75 once a row at most 180 seconds older precedes it.
  const bool first = row == 0;
  static const std::string kNone;
  const std::string& previous = first ? kNone : rows[row - 1].receiveTime;
  const std::string side = cells::sideText(record), kind = cells::kindText(record);
  Block& block = kept_[record.rowId / kBlock];
  if (!block) block = std::make_unique<std::optional<Kept>[]>(kBlock);
  std::optional<Kept>& slot = block[record.rowId % kBlock];
  if (slot) {
    const Kept& kept = *slot;
    // The height is reused while all that was kept with it is unchanged; a mismatch lays the row
    // out again and overwrites the slot.
    if (kept.first == first && kept.time == record.receiveTime && kept.previous == previous && kept.side == side &&
        kept.kind == kind && kept.msg == record.msg)
      return kept.height;
  }
  ++laidOut_;
  const double height = layout(row);
  slot = Kept{first, record.receiveTime, previous, side, kind, record.msg, height};
  return height;
}

void RowHeights::reset(const im::MessageRows& rows, const Layout& layout) {
  heights_.assign(rows.size(), 0);
  for (size_t row = 0; row < rows.size(); ++row) heights_[row] = heightOf(rows, row, layout);
}

void RowHeights::prepend(const im::MessageRows& rows, size_t count, const Layout& layout) {
  // The list must be exactly `count` rows short, or the old heights would land on the wrong rows.
  if (count > rows.size() || heights_.size() + count != rows.size()) {
    reset(rows, layout);
    return;
  }
  heights_.insert(heights_.begin(), count, 0.0);
  for (size_t row = 0; row < count; ++row) heights_[row] = heightOf(rows, row, layout);
  // The former first row now has a row before it.
  if (count < rows.size()) heights_[count] = heightOf(rows, count, layout);
}

void RowHeights::relayPictures(const im::MessageRows& rows, const Layout& layout) {
  if (heights_.size() != rows.size()) {
    reset(rows, layout);
    return;
  }
  for (size_t row = 0; row < rows.size(); ++row)
    if (cells::kindOf(rows[row]) == cells::Kind::Picture) heights_[row] = heightOf(rows, row, layout);
}

std::optional<double> RowHeights::height(size_t row, size_t rowCount) const {
  // A list made for another number of rows gives no height.
  if (heights_.size() != rowCount || row >= heights_.size()) return std::nullopt;
  return heights_[row];
}

}  // namespace nimbra::chat
