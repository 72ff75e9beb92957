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
#include "platform/base/Value.h"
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

// A process screen of the workflow, made by class name, given an item's
// address with "processURL" (`info`, when there is one) and the page it
// shows, and pushed onto the application's window from the right: the
// window holds its view, ProcessScreens keeps the screen while it is shown.
// False when this build has none.
bool openProcessScreen(const platform::Value* info, const std::string& webURL);
// The client page of a workflow link, with the session key; "" for a link
// that names no request.
std::string workflowPageAddress(const std::string& link);
// The document viewer for {"url": ...}, presented by `presenter` in a
// navigation controller; false when this build has none.
bool presentDocumentViewer(platform::ViewController& presenter, const platform::Value& info);

// Sets the user default "style" (written at once when `synchronize`).
void setStyle(const std::string& value, bool synchronize);
// Removes the "style" a page set for its palette, unless a process screen
// is open: that one's results still go to it.
void clearPaletteStyle();
// Whether a process screen lies on the window.
bool processScreenOpen();

}  // namespace nimbra::page
