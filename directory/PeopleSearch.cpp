/*
 * Turns a list of people into flat text buffers and answers typed searches by substring scans over
 * them. The builder adds one key per person to each buffer, so a position in the index is also the
 * position in the list. Names and pinyin are folded the same way as the typed text, so the two can
 * be compared byte by byte. A search starts on the main thread, scans in a posted task and returns
 * positions, which the reply turns back into list entries. A generation number and a shared stop
 * flag let a newer search displace an older one.
 */
#include "directory/PeopleSearch.h"

#include "directory/PersonSections.h"
#include "directory/PersonLists.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>


namespace nimbra::directory {

namespace {

// The code point starting at `text[i]` and its length; a byte that starts
// no valid sequence is taken alone (its length 0 tells).
std::pair<char32_t, size_t> codePointAt(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  // A sequence cut short by the end of the text also gives length 0, which keeps the reads of the
  // following bytes inside the view.
  if (length == 0 || i + length > text.size()) return {0, 0};
  // The lead byte gives the top bits and each further byte six more: E4 BD A0 starts as 4, becomes
  // 0x13D, then 0x4F60.
  char32_t cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  return {cp, length};
}

// Ideographs of the unified blocks: no case, no decomposition, so folding
// leaves them as they are.
bool isUnifiedIdeograph(char32_t cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x20000 && cp <= 0x2FA1F &&
                                                                               !(cp >= 0x2F800 && cp <= 0x2FA1F));
}

}  // namespace

std::string foldForSearch(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto [cp, length] = codePointAt(text, i);
    if (length == 1) {
      out.push_back(cp >= 'A' && cp <= 'Z' ? static_cast<char>(cp - 'A' + 'a') : static_cast<char>(cp));
      ++i;
    } else if (length > 1 && isUnifiedIdeograph(cp)) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // Anything else (Latin with marks, Greek, full-width letters, bytes
      // that are no UTF-8) goes through ICU's case folding, whole.
      icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
      u.foldCase();
      // toUTF8String appends, so what the loop has already copied must go first, or the beginning
      // of the text would appear twice.
      out.clear();
      u.toUTF8String(out);
      return out;
    }
  }
  return out;
}

std::string foldPinyin(std::string_view pinyin) {
  std::string folded = foldForSearch(pinyin);
  std::erase(folded, ' ');
  return folded;
}

// ---------------------------------------------------------------------------
// The index

void PeopleIndex::Field::add(std::string_view key) {
  // The start is noted for an empty key too, and the closing NUL makes the starts strictly
  // increasing. Keys "ab" and "cab" give starts 0 and 3 in a text of 7 bytes.
  starts.push_back(static_cast<uint32_t>(text.size()));
  // A NUL ends each key: none may stand inside one.
  for (char c : key)
    if (c != '\0') text.push_back(c);
  text.push_back('\0');
}

// Marks each person whose key contains the needle, at most once. With keys "ab" and "cab" (starts
// 0 and 3), "ab" is found at 0, the search resumes at 3, and the match at 4 belongs to person 1,
// the last start not beyond it. The needle must not be empty, as that would match everyone, nor
// hold a NUL, which could match across two keys.
void PeopleIndex::Field::findInto(std::string_view needle, std::vector<uint64_t>& hits) const {
  const std::string_view haystack(text);
  size_t from = 0;
  while (true) {
    const size_t at = haystack.find(needle, from);
    if (at == std::string_view::npos) return;
    // The person whose key holds it; the search goes on at the next one.
    const size_t person = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    hits[person / 64] |= uint64_t{1} << (person % 64);
    if (person + 1 >= starts.size()) return;
    from = starts[person + 1];
  }
}

PeopleIndex::Builder::Builder(size_t expected) : index_(new PeopleIndex) {
  for (Field* f : {&index_->name_, &index_->initials_, &index_->pinyin_, &index_->mobile_, &index_->section_})
    f->starts.reserve(expected);
  // The sizes are guesses in bytes per person that save regrowth; longer keys still fit.
  index_->section_.text.reserve(expected * 2);
  index_->name_.text.reserve(expected * 10);
  index_->initials_.text.reserve(expected * 4);
  index_->pinyin_.text.reserve(expected * 12);
  index_->mobile_.text.reserve(expected * 12);
}

void PeopleIndex::Builder::add(std::string_view name, std::string_view initials, std::string_view pinyin,
                               std::string_view mobile, std::string_view sectionKey) {
  // All five fields grow together, even for empty texts; skipping one would shift the later people
  // in that field to wrong positions.
  index_->section_.add(sectionKey);
  index_->name_.add(name);
  index_->initials_.add(initials);
  index_->pinyin_.add(pinyin);
  index_->mobile_.add(mobile);
  ++index_->count_;
}

void PeopleIndex::Builder::addPerson(const QuelorPersonMode& person) {
  auto view = [&](QuelorPersonMode::Field field) { return person.textView(field).value_or(std::string_view()); };
  add(foldForSearch(view(QuelorPersonMode::kName)), foldForSearch(view(QuelorPersonMode::kPyName)),
      foldPinyin(view(QuelorPersonMode::kConvertedPyName)), view(QuelorPersonMode::kMobile),
      initialsSectionKey(person.textView(QuelorPersonMode::kPyName)));
}

// The end leaves out the closing NUL, and a position past the last person gives an empty view. The
// view points into the index and must not outlive it.
std::string_view PeopleIndex::sectionKey(size_t position) const {
  if (position >= section_.starts.size()) return {};
  const size_t start = section_.starts[position];
  const size_t end = position + 1 < section_.starts.size() ? section_.starts[position + 1] - 1 : section_.text.size() - 1;
  return std::string_view(section_.text).substr(start, end - start);
}

// The index is moved out, so the builder must not be used afterwards.
std::shared_ptr<const PeopleIndex> PeopleIndex::Builder::finish() { return std::move(index_); }

std::shared_ptr<const PeopleIndex> PeopleIndex::of(const PersonList& people) {
  Builder builder(people.size());
  for (const auto& person : people) {
    // A null entry still takes its place, with empty keys, so that later positions keep matching
    // the list.
    if (person) builder.addPerson(*person);
    else builder.add({}, {}, {}, {}, {});
  }
  return builder.finish();
}

std::vector<uint32_t> PeopleIndex::find(std::string_view text, SearchFields fields,
                                        const std::atomic<bool>* stop) const {
  std::vector<uint32_t> found;
  if (text.empty() || count_ == 0) return found;
  const std::string needle = foldForSearch(text);
  // Full pinyin is kept without blanks: "li si" finds it as "lisi" does.
  const std::string pinyinNeedle = foldPinyin(text);
  if (needle.find('\0') != std::string::npos) return found;
  // One bit per person merges the fields: someone found by both name and pinyin is listed once,
  // and the result comes out in list order.
  std::vector<uint64_t> hits((count_ + 63) / 64, 0);
  // Checked between fields, not within a scan. A stopped search may return nothing or only some of
  // the matches, so its result must be dropped.
  auto stale = [&] { return stop && stop->load(std::memory_order_relaxed); };
  if (fields != SearchFields::FullPinyin) {
    name_.findInto(needle, hits);
    if (stale()) return found;
    initials_.findInto(needle, hits);
    if (stale()) return found;
  }
  // Text made only of blanks folds to an empty pinyin needle, which would match every person.
  if (!pinyinNeedle.empty()) pinyin_.findInto(pinyinNeedle, hits);
  if (fields == SearchFields::NamePinyinAndMobile && !stale()) mobile_.findInto(needle, hits);
  // Each round takes the lowest set bit and clears it: bits 1 and 3 of word 1 give positions 65
  // and 67.
  for (size_t word = 0; word < hits.size(); ++word)
    for (uint64_t bits = hits[word]; bits; bits &= bits - 1)
      found.push_back(static_cast<uint32_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
  return found;
}

// ---------------------------------------------------------------------------
// Keystrokes

PeopleSearch::PeopleSearch() = default;

PeopleSearch::~PeopleSearch() { cancel(); }

// The raised generation makes a reply already on its way drop its result, while the flag stops the
// scan early. The task holds its own reference to the flag, so letting go of it here is harmless.
void PeopleSearch::cancel() {
  ++generation_;
  pending_ = false;
  if (stale_) stale_->store(true);
  stale_.reset();
}

void PeopleSearch::search(std::shared_ptr<const PersonList> people, std::shared_ptr<const PeopleIndex> index,
                          std::string text, SearchFields fields, Done done) {
  platform::assertMainThread("PeopleSearch::search");
  cancel();
  if (!people) people = std::make_shared<const PersonList>();
  if (!index || index->size() != people->size()) {
    // A list that came without its index (a short one): made here once.
    if (indexedList_.lock() != people || !madeIndex_) {
      // The list is remembered without being kept alive; once it is gone, lock() gives null and
      // the index is made anew.
      madeIndex_ = PeopleIndex::of(*people);
      indexedList_ = people;
    }
    index = madeIndex_;
  }
  const uint64_t generation = generation_;
  pending_ = true;
  stale_ = std::make_shared<std::atomic<bool>>(false);
  platform::postTaskAndReply(
      nullptr, weakFactory_.weak(),
      [index, text = std::move(text), fields, stale = stale_] {
        // Queued behind a newer keystroke: nothing to do.
        if (stale->load()) return std::vector<uint32_t>();
        return index->find(text, fields, stale.get());
      },
      [generation, people, done = std::move(done)](PeopleSearch& self, std::vector<uint32_t> positions) {
        // Positions from a displaced search are ignored, and the state below then belongs to the
        // newer one.
        if (generation != self.generation_) return;
        // Cleared before done is called, since done may start another search whose state must not
        // be wiped.
        self.pending_ = false;
        self.stale_.reset();
        PersonList found;
        found.reserve(positions.size());
        // The reply holds the list that was searched, so the positions fit it even if the caller
        // has since replaced its own.
        for (uint32_t at : positions) found.push_back((*people)[at]);
        if (done) done(std::move(found));
      });
}

void PeopleSearch::searchEveryone(std::string text, SearchFields fields, Done done) {
  auto lists = PersonLists::sharedInstance();
  search(lists->allPersonArray(), lists->allPersonIndex(), std::move(text),
         fields, std::move(done));
}

}  // namespace nimbra::directory
