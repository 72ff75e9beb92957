#include "platform/graphics/PdfBounds.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace platform::pdf {

namespace {

// Numbers are read up to this and no further: anything larger is over
// every bound, and the sums of two stay far from overflowing.
constexpr int64_t kSaturated = int64_t{1} << 40;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The PDF lexer's white space (NUL included).
bool isPdfSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0'; }
bool isRegular(char c) { return !isPdfSpace(c) && !isDelimiter(c); }

class Scan {
 public:
  explicit Scan(std::string_view b) : b_(b), bound_(objectBound(b.size())) {}

  Result<void> run() {
    for (size_t i = 0; i < b_.size(); ++i) {
      const char c = b_[i];
      if (isDigit(c) && (i == 0 || !isDigit(b_[i - 1]))) {
        if (auto r = objectHeader(i); !r) return r;
      } else if (c == '/') {
        if (auto r = name(i); !r) return r;
      } else if (c == 's' && b_.substr(i, 9) == "startxref") {
        startxref(i + 9);
      } else if (c == 'x' && b_.substr(i, 4) == "xref" && (i + 4 == b_.size() || !isRegular(b_[i + 4]))) {
        if (i == 0 || !isRegular(b_[i - 1]) || (i >= 6 && b_.substr(i - 6, 6) == "endobj")) {
          // A table as the lexer meets it, or a linearized file's first
          // table, which is read from right after its first "endobj".
          if (auto r = xrefTable(i + 4); !r) return r;
        } else {
          // The end of a longer word — every "startxref" ends so. Only an
          // offset pointing exactly here sends the reader to it; an earlier
          // revision's "startxref N %%EOF" followed by the next revision's
          // objects would otherwise read as a table of N + (next number).
          inWord_.push_back(i);
        }
      }
    }
    return wordsPointedAt();
  }

 private:
  Result<void> over(int64_t number, const char* where, size_t at) const {
    return Error(Error::Code::RefusedInput,
                 "the PDF file numbers an object " + std::to_string(number) + " (" + where + " at byte " +
                     std::to_string(at) + "); a file of " + std::to_string(b_.size()) + " bytes may number up to " +
                     std::to_string(bound_));
  }

  // A run of digits from `i`, saturated; `i` moves past it.
  int64_t digits(size_t& i) const {
    int64_t v = 0;
    for (; i < b_.size() && isDigit(b_[i]); ++i) v = std::min(kSaturated, v * 10 + (b_[i] - '0'));
    return v;
  }

  // White space, and what poppler's recovery skips: a line cut short by a
  // NUL goes on with the next line.
  void skipRecoveryGap(size_t& i) const {
    while (i < b_.size()) {
      if (b_[i] == '\0') {
        while (i < b_.size() && b_[i] != '\n' && b_[i] != '\r') ++i;
      } else if (isPdfSpace(b_[i]) || b_[i] == '\v') {
        ++i;
      } else {
        break;
      }
    }
  }

  // White space and comments, as the lexer skips them.
  void skipSpace(size_t& i) const {
    while (i < b_.size()) {
      if (isPdfSpace(b_[i])) {
        ++i;
      } else if (b_[i] == '%') {
        while (i < b_.size() && b_[i] != '\n' && b_[i] != '\r') ++i;
      } else {
        break;
      }
    }
  }

  // An integer token as the lexer reads one (a sign, digits, not a real);
  // nullopt for anything else. `i` moves past what was read.
  std::optional<int64_t> integer(size_t& i) const {
    skipSpace(i);
    size_t j = i;
    bool negative = false;
    if (j < b_.size() && (b_[j] == '+' || b_[j] == '-')) negative = b_[j++] == '-';
    if (j >= b_.size() || !isDigit(b_[j])) return std::nullopt;
    const int64_t v = digits(j);
    if (j < b_.size() && b_[j] == '.') return std::nullopt;
    i = j;
    return negative ? -v : v;
  }

  // "N G obj" as an object header or as the damaged-file recovery finds
  // one; the recovery reads lines in pieces of 255 bytes, so N may be any
  // part of a run of digits, and N and G may be one run cut in two. Every
  // such N is at most the run's value.
  Result<void> objectHeader(size_t start) const {
    size_t i = start;
    const int64_t number = digits(i);
    if (number < bound_) return success();
    skipRecoveryGap(i);
    if (i < b_.size() && isDigit(b_[i])) {
      (void)digits(i);
      skipRecoveryGap(i);
    }
    if (b_.substr(i, 3) == "obj") return over(number, "an object header", start);
    return success();
  }

  // A name, its #hh escapes decoded, and the value of the two that size
  // the table, "/Size N" and "/Index [first count …]", and of the two that
  // point at one, "/Prev N" and "/XRefStm N".
  Result<void> name(size_t start) {
    std::string decoded;
    size_t i = start + 1;
    while (i < b_.size() && isRegular(b_[i])) {
      auto hex = [](char h) -> int {
        if (h >= '0' && h <= '9') return h - '0';
        if (h >= 'a' && h <= 'f') return h - 'a' + 10;
        if (h >= 'A' && h <= 'F') return h - 'A' + 10;
        return -1;
      };
      if (b_[i] == '#' && i + 2 < b_.size() && hex(b_[i + 1]) >= 0 && hex(b_[i + 2]) >= 0) {
        decoded.push_back(static_cast<char>(hex(b_[i + 1]) * 16 + hex(b_[i + 2])));
        i += 3;
      } else {
        decoded.push_back(b_[i++]);
      }
      if (decoded.size() > 7) return success();  // none of the four
    }
    if (decoded == "Prev" || decoded == "XRefStm") {
      // Written as a number, or (by some writers) as "N 0 R".
      if (auto at = integer(i)) offset(*at);
    } else if (decoded == "Size") {
      if (auto size = integer(i); size && *size > bound_) return over(*size, "the table size", start);
    } else if (decoded == "Index") {
      skipSpace(i);
      if (i >= b_.size() || b_[i] != '[') return success();
      ++i;
      for (;;) {
        auto first = integer(i);
        if (!first) break;
        auto count = integer(i);
        if (!count) break;
        if (*first >= 0 && *count >= 0 && *first + *count > bound_)
          return over(*first + *count - 1, "a stream's table section", start);
      }
    }
    return success();
  }

  // A table's subsections, "first count" then `count` lines "offset gen
  // n|f", as far as they read so.
  Result<void> xrefTable(size_t i) const {
    for (;;) {
      const size_t at = i;
      auto first = integer(i);
      if (!first) return success();
      auto count = integer(i);
      if (!count) return success();
      if (*first >= 0 && *count >= 0 && *first + *count > bound_)
        return over(*first + *count - 1, "a table section", at);
      if (*first < 0 || *count < 0) return success();
      for (int64_t k = 0; k < *count; ++k) {
        if (!integer(i) || !integer(i)) return success();
        skipSpace(i);
        if (i >= b_.size() || (b_[i] != 'n' && b_[i] != 'f') || (i + 1 < b_.size() && isRegular(b_[i + 1])))
          return success();
        ++i;
      }
    }
  }

  // The offset after "startxref", as the reader takes it: white space,
  // then digits; anything else reads as 0.
  void startxref(size_t i) {
    skipSpace(i);
    offset(i < b_.size() && isDigit(b_[i]) ? digits(i) : 0);
  }

  // Where a table may be read from: "startxref", "/Prev", "/XRefStm".
  void offset(int64_t at) {
    if (at >= kSaturated || at <= -kSaturated)
      anywhere_ = true;  // past every file, or wrapped round by the reader's overflow
    else
      offsets_.push_back(at);
  }

  // The tables ending longer words that some offset names. Offsets count
  // from the "%PDF-" the reader finds in the first 1,024 bytes, or from 0.
  Result<void> wordsPointedAt() {
    std::sort(offsets_.begin(), offsets_.end());
    std::vector<int64_t> bases = {0};
    if (const size_t header = b_.substr(0, 1024).find("%PDF-"); header != std::string_view::npos && header > 0)
      bases.push_back(static_cast<int64_t>(header));
    for (const size_t at : inWord_) {
      bool named = anywhere_;
      for (const int64_t base : bases)
        named = named || std::binary_search(offsets_.begin(), offsets_.end(), static_cast<int64_t>(at) - base);
      if (!named) continue;
      if (auto r = xrefTable(at + 4); !r) return r;
    }
    return success();
  }

  std::string_view b_;
  int64_t bound_;
  std::vector<size_t> inWord_;
  std::vector<int64_t> offsets_;
  bool anywhere_ = false;
};

}  // namespace

int64_t objectBound(size_t size) {
  return std::clamp(static_cast<int64_t>(size / 4), kMinObjects, kMaxObjects);
}

Result<void> checkBounds(std::string_view bytes) { return Scan(bytes).run(); }

}  // namespace platform::pdf
