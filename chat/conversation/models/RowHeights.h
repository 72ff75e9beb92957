#pragma once
// The heights of a conversation's rows as the table asks for them, kept
// between its questions. Laying a row out costs its text's layout and the
// two dates of its time label, and the table asks for every row each time
// it lays out: a long history asked again in full at every pull grew with
// the rows shown. Kept here, a history page that comes in above the rows
// lays out its own rows and the row that was first (whose time label goes
// when the row before it is close enough), whatever the depth.
//
// A row read from its table keeps its height, by its row id, for as long as
// what decides it stays (its kind, side, text, time, and the time of the
// row before it or its being first): when the rows are replaced (the
// newest five again after a message) and the same history is pulled once
// more, it is not laid out again. Pictures are laid out whenever the rows
// are: their height follows the decoded picture.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "im/ChatTypes.h"

namespace nimbra::chat {

class RowHeights {
 public:
  // Lays row `row` of the rows out: its height.
  using Layout = std::function<double(size_t row)>;

  // The heights of all of `rows` (kept ones where they still hold).
  void reset(const im::MessageRows& rows, const Layout& layout);
  // The first `count` of `rows` came in above the rows held: they and the
  // former first row are laid out, the others keep their heights.
  void prepend(const im::MessageRows& rows, size_t count, const Layout& layout);
  // A picture's size became known: the picture rows are laid out again.
  void relayPictures(const im::MessageRows& rows, const Layout& layout);

  // Row `row`'s height, when the heights held are those of `rowCount` rows.
  std::optional<double> height(size_t row, size_t rowCount) const;
  size_t size() const { return heights_.size(); }
  // How many rows were laid out since the screen opened (tests).
  size_t laidOut() const { return laidOut_; }

 private:
  double heightOf(const im::MessageRows& rows, size_t row, const Layout& layout);

  // What a kept height was laid out from.
  struct Kept {
    bool first = false;
    std::string time, previous, side, kind;
    std::optional<std::string> msg;
    double height = 0;
  };
  // A deque, as the rows are: a page's heights go in at the front without
  // moving those held.
  std::deque<double> heights_;
  // The kept heights by row id, in blocks of consecutive ids: a history of
  // 100,000 rows grows block by block (a hash map of the rows themselves
  // rehashed 65,536 of them in one pull, 14 to 18 ms on a busy machine).
  static constexpr int64_t kBlock = 256;
  using Block = std::unique_ptr<std::optional<Kept>[]>;
  std::unordered_map<int64_t, Block> kept_;
  size_t laidOut_ = 0;
};

}  // namespace nimbra::chat
