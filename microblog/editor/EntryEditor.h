#pragma once
// How a screen opens the entry editor, without knowing the editor's
// screen: what to write (a new entry for today, the edit of an entry, the
// entry of a day that has none) and who hears of a successful save.
#include <memory>

#include "microblog/editor/models/EntryDraft.h"
#include "microblog/models/Records.h"

namespace platform {
class NavigationController;
class ViewController;
}  // namespace platform

namespace nimbra::microblog {

// The opener of the editor; told once, 1.0 s after "Save success", just
// before the editor closes. A failed save tells nothing: the editor stays
// open with its text.
class EntryEditorHost {
 public:
  virtual ~EntryEditorHost() = default;
  virtual void entrySaved() = 0;
};

// Posted on the bus (no sender, no info) when a saved editor closes, right
// after its opener heard: the lists of the user's own writing (the
// timeline, the user's days) load their first page again, whoever opened
// the editor (the personal centre's write button names no opener).
inline constexpr const char* kEntrySavedNotification = "microBlogEntrySaved";

// Pushes a new editor on `navigation`, animated. `status` is the entry to
// edit (Edit) or the day record whose "workdate" the entry takes
// (MissedDay); a new entry reads none. Returns the editor (null without a
// navigation controller).
std::shared_ptr<platform::ViewController> openEntryEditor(
    const std::shared_ptr<platform::NavigationController>& navigation, EntryKind kind, const Status& status = {},
    std::weak_ptr<EntryEditorHost> host = {});

}  // namespace nimbra::microblog
