/*
 * Computes the opinion panel's decisions from the arguments alone, keeping no state between calls,
 * so the functions can be called in any order. The caller applies the returned values to its
 * views. The flags are text compared exactly: "True" counts as neither "true" nor "false".
 */
#include "workflow/opinions/OpinionPanel.h"

#include "platform/base/Value.h"
#include "workflow/ReplyBounds.h"

namespace nimbra::workflow::opinions {

TextLook initialLook(const std::string& detail, const std::string& isWrite) {
  TextLook look;
  if (!detail.empty()) {
    look.placeholderHidden = true;
    look.border = Border::Grey;
  }
  // The empty check keeps a prefilled required opinion grey.
  if (isWrite == "true" && detail.empty()) look.border = Border::Red;
  if (isWrite == "false") look.border = Border::Grey;
  return look;
}

TextLook lookAfterChange(const std::string& text, const std::string& isWrite) {
  TextLook look;
  if (!text.empty()) {
    look.placeholderHidden = true;
    look.border = Border::Grey;
  } else if (isWrite == "true") {
    look.border = Border::Red;
  }
  return look;
}

EditDecision decideEdit(const std::string& replacement, size_t rangeLength) {
  if (replacement == "\n" && rangeLength != 1) return {false, true};
  return {};
}

std::vector<Phrase> parsePhrases(const std::string& json) {
  std::vector<Phrase> phrases;
  const platform::Value parsed = platform::parseJson(json);
  if (!parsed.is_object() || !parsed.contains("phrases") || !parsed["phrases"].is_array()) return phrases;
  for (const platform::Value& item : parsed["phrases"]) {
    // Only kept entries count towards the cap; skipped non-objects use none of it.
    if (phrases.size() == kMaxPhrases) break;
    if (item.is_object()) phrases.push_back({platform::stringOf(item, "name"), platform::stringOf(item, "value")});
  }
  return phrases;
}

PhraseListSize phraseListSize(double T, size_t phrases, platform::Size pixels) {
  // This exact mode ignores the count: T = 100 gives rows of 25, four in view, and scrolling even
  // for one phrase.
  if (pixels.width == 640 && pixels.height == 1136) return {T, T * 0.25, true};
  PhraseListSize size;
  size.rowHeight = T * 0.5;
  // With T = 100 rows are 50 high: three phrases give 150, four or more 200, so a fifth needs
  // scrolling.
  size.height = phrases <= 2 ? T : phrases == 3 ? 1.5 * T : 2 * T;
  size.scrolls = phrases > 4;
  return size;
}

std::string appendPhrase(const std::string& text, const std::string& value) { return text + value; }

std::vector<MenuItem> menuItems(const std::string& isFormSignature) {
  if (isFormSignature != "true" && isFormSignature != "false") return {};
  std::vector<MenuItem> items = {
      {0, "Album", "p3-icon5.png"},
      {1, "Photo", "p3-icon4.png"},
      {2, "Voice", "p3-icon3.png"},
      {3, "Handwriting Approval", "p3-icon1.png"},
      {4, "Approved", "p3-icon2.png"},
  };
  if (isFormSignature == "true") items.push_back({5, "Electronic signature", "p3-icon2.png"});
  return items;
}

TouchOutcome touchEnded(double y, bool listOpen, bool recorderUp) {
  // An open list takes the touch first: at y = 40 the list closes and the panel stays.
  if (y < 75 && !listOpen && !recorderUp) return TouchOutcome::ClosePanel;
  if (listOpen) return TouchOutcome::CloseList;
  return TouchOutcome::Nothing;
}

}  // namespace nimbra::workflow::opinions
