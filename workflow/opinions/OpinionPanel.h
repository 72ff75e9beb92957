#pragma once
// The approval-opinion panel's rules without views: the text view's border
// and placeholder, which edits the text view takes, the common phrases and
// their list's size, the function menu's items and what a touch on the
// panel closes. HandleProcessViewController lays out views over it; tests
// drive it with tables.
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace nimbra::workflow::opinions {

// The text view's border colour; Unset leaves whatever it had.
enum class Border { Unset, Grey, Red };

struct TextLook {
  Border border = Border::Unset;
  bool placeholderHidden = false;
};

// At load: an opinion already in the form shows with a grey border; else
// a required opinion ("true") makes the border red, an optional one
// ("false") grey, any other value sets none.
TextLook initialLook(const std::string& detail, const std::string& isWrite);

// After a change: text hides the placeholder and turns the border grey;
// an empty text shows the placeholder and turns it red when the opinion is
// required (otherwise the border stays).
TextLook lookAfterChange(const std::string& text, const std::string& isWrite);

struct EditDecision {
  bool accept = true;
  bool hideKeyboard = false;
};

// A return ("\n") over anything but a one-character selection hides the
// keyboard and is refused; every other change is taken.
EditDecision decideEdit(const std::string& replacement, size_t rangeLength);

// A common phrase: "name" shown in the list, "value" inserted.
struct Phrase {
  std::string name;
  std::string value;
};

// The "phrases" list of the form's JSON answer; an unparsable text, a
// missing key or entries that are no objects give nothing for them.
std::vector<Phrase> parsePhrases(const std::string& json);

// The phrase list's size under the text view of height `textHeight`, on a
// screen of `pixels` (its current mode).
struct PhraseListSize {
  double height = 0;
  double rowHeight = 0;
  bool scrolls = false;
};
PhraseListSize phraseListSize(double textHeight, size_t phrases, platform::Size pixels);

// The text after a phrase was chosen: the value appended, no separator.
std::string appendPhrase(const std::string& text, const std::string& value);

// One item of the function menu.
struct MenuItem {
  int index = 0;
  std::string titleKey;
  std::string icon;
};
// "true": six items; "false": five (no electronic signature); anything
// else: no menu.
std::vector<MenuItem> menuItems(const std::string& isFormSignature);

// What a touch that ended outside the controls does.
enum class TouchOutcome { ClosePanel, CloseList, Nothing };
TouchOutcome touchEnded(double y, bool listOpen, bool recorderUp);

}  // namespace nimbra::workflow::opinions
