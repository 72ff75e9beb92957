/*
 * Groups a list of people by the first character of their initials in a single pass. Both section
 * functions feed a local builder, which opens a section when a letter first occurs and appends
 * later people to it, so nothing is sorted. Null records are skipped. The sections hold the same
 * shared records as the input list, not copies.
 */
#include "directory/PersonSections.h"

#include <unordered_map>

#include "platform/base/Strings.h"

namespace nimbra {

namespace {

// Letters in the order they first occur, each with its people.
class SectionBuilder {
 public:
  void add(const std::string& letter, const QuelorPersonModePtr& person) {
    // The position offered is that of the next new section; emplace ignores it when the letter is
    // known. For b, a, b the positions are 0, 1, 0.
    auto [it, added] = index_.emplace(letter, out_.letters.size());
    if (added) {
      out_.letters.push_back(letter);
      out_.divided.emplace_back();
    }
    out_.divided[it->second].push_back(person);
  }
  void name(const QuelorPersonMode& person) {
    auto name = person.textView(QuelorPersonMode::kName);
    out_.names.emplace_back(name ? std::string(*name) : std::string());
  }
  // Moves the result out, so it must be the last call on the builder.
  PersonSections finish() { return std::move(out_); }

 private:
  PersonSections out_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace

std::string sectionLetterOf(std::string_view pyName) {
  if (pyName.empty()) return "";
  const unsigned char lead = static_cast<unsigned char>(pyName[0]);
  if (lead < 0x80) return std::string(1, static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead - 'A' + 'a' : lead));
  // The lead byte gives the sequence length: 0xE5 means 3 bytes. A stray continuation byte counts
  // as 1, and min keeps a cut-off sequence inside the text.
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return platform::toLower(pyName.substr(0, std::min(length, pyName.size())));
}

std::string initialsSectionKey(std::optional<std::string_view> pyName) {
  std::string_view rest = pyName.value_or(std::string_view());
  auto asciiSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!rest.empty() && asciiSpace(rest.front())) rest.remove_prefix(1);
  // An ASCII character after ASCII blanks: its key without the general trim.
  if (!rest.empty() && static_cast<unsigned char>(rest.front()) < 0x80) {
    const char c = rest.front();
    return std::string(1, c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  const std::string trimmed = platform::trim(rest);
  return trimmed.empty() ? std::string(" ") : sectionLetterOf(trimmed);
}

PersonSections firstSections(const PersonSections::PersonList& people) {
  SectionBuilder sections;
  for (const auto& person : people) {
    if (!person) continue;
    sections.name(*person);
    const auto pyName = person->textView(QuelorPersonMode::kPyName);
    // Untrimmed, unlike secondSections: " li" lands under " ", not "l".
    if (pyName && !pyName->empty()) sections.add(sectionLetterOf(*pyName), person);
  }
  return sections.finish();
}

PersonSections secondSections(const PersonSections::PersonList& people) {
  static const std::string kBlankInitials = "    ";
  SectionBuilder sections;
  for (const auto& person : people) {
    if (!person) continue;
    sections.name(*person);
    const auto pyName = person->textView(QuelorPersonMode::kPyName);
    const std::string trimmed = pyName ? platform::trim(*pyName) : std::string();
    if (trimmed.empty()) {
      // Changes the caller's record, and ends the view in pyName; trimmed is a separate copy. A
      // repeated run trims the blanks to nothing again and gives the same section.
      person->setPyName(kBlankInitials);
      sections.add(" ", person);
    } else {
      sections.add(sectionLetterOf(trimmed), person);
    }
  }
  return sections.finish();
}

}  // namespace nimbra
