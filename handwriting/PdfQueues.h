#pragma once
// The queues the review draws its documents on: "pdf pages" for the page
// shown, "pdf thumbnails" for the catalogue's group. Two, so a page turn
// never waits behind a group's thumbnails (poppler still draws one thing
// at a time: its module holds one lock).
//
// Poppler's settings are a static of its own library, destroyed as the
// process exits, while a page may still be drawing from them. Both queues
// are made once the PDF module is loaded, and an exit handler registered
// then (so it runs before poppler's) tells the drawing to stop and waits
// for the queues to be idle.
#include "platform/base/RunLoop.h"

namespace nimbra::handwriting {

platform::SerialQueue& pageQueue();
platform::SerialQueue& thumbnailQueue();
// Set as the process exits: drawing under way stops at its next page.
bool pdfQueuesExiting();

}  // namespace nimbra::handwriting
