#pragma once
// The screens a page command opens over the screen that shows the page
// (the item page, the web page screen): the server's browse list and the
// handwriting palette, presented; the person picker's sheet is in
// PersonPickerSheet.h. Each is made by class name: a build without it
// opens nothing and the link does nothing.
//
// And the "style" mark: while it is "1" the recorder and the palette hand
// their results to the workflow screens instead of the main screen.
//
// Main thread only.
#include <memory>
#include <string>

#include "content/page/PageCommand.h"
#include "home/services/Contacts.h"
#include "home/services/Handwriting.h"
#include "platform/ui/ViewController.h"

namespace nimbra::page {

// The browse list for `link`, presented by `presenter`; false when this
// build has none or `presenter` shows something already.
bool presentBrowseList(platform::ViewController& presenter,
                       std::shared_ptr<services::SelectedPersonDelegate> delegate, const std::string& link);

// The palette for a handwriting command, presented by `presenter`, the
// command's upload type given (with four or more fields) and "style" set to
// "1" first; null when this build has none.
std::shared_ptr<services::Palette> presentPalette(platform::ViewController& presenter,
                                                  std::shared_ptr<services::PaletteDelegate> delegate,
                                                  const command::HandWrite& command);

// Sets the user default "style" (written at once when `synchronize`).
void setStyle(const std::string& value, bool synchronize);
// Removes the "style" a page set for its palette, unless a process screen
// is open: that one's results still go to it.
void clearPaletteStyle();
// Whether a process screen lies on the window.
bool processScreenOpen();

}  // namespace nimbra::page
