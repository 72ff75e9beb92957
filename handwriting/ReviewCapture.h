#pragma once
// What the review hands over on confirm, as it stood then: plain values
// and immutable pictures only, so writing the result reads no view and
// any thread may do it (the process screen does it on a worker).
//
// A picture: the picture (or the empty page), its size, the zoom and the
// marks; written as PNG at the zoom, without the room below the page.
// A document: its bytes and the marks of every page visited (the page
// shown at its newest), each in the points of its page's picture; written
// as a PDF of every page, each in its own box, its earlier ink and its
// marks over it (mapped to the page's own points where its picture was
// drawn smaller), and kept as "test.pdf" in Documents. In both, the marks lie in a layer of their own, so a rubber
// stroke erases marks and never the page.
#include <map>
#include <memory>
#include <string>

#include "handwriting/StrokeData.h"
#include "platform/graphics/Image.h"
#include "workflow/WorkflowServices.h"

namespace nimbra::handwriting {

std::shared_ptr<const services::ReviewView::Capture> capturePicture(services::ReviewView::Type type,
                                                                     platform::Image::Ptr picture,
                                                                     platform::Size page, double zoom,
                                                                     StrokeData marks);
// `marks` by page number, from 1. No bytes: a result without pages.
std::shared_ptr<const services::ReviewView::Capture> captureDocument(std::shared_ptr<const std::string> bytes,
                                                                      std::map<int, StrokeData> marks);

}  // namespace nimbra::handwriting
