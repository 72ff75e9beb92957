#pragma once
// Parts of the item page (DetailView) made whole, which the page keeps: its
// web view, the busy box shown over it while a page loads, and a
// stand-alone page's own title bar.
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "widgets/MyBackButton.h"

namespace nimbra {

// The web view a page is shown in, on the page's light blue, scaled to
// fit, without the web view's own shadow pictures.
platform::WebView::Ptr makePageWebView(const platform::Rect& frame);

// A dimmed cover of `bounds` with a box in its middle: a spinner, "Loading"
// and a progress bar (hidden until a load reports progress). Hidden.
struct PageLoadingOverlay {
  platform::View::Ptr view;
  std::shared_ptr<platform::Label> label;
  std::shared_ptr<platform::ProgressView> progress;
};
PageLoadingOverlay makePageLoadingOverlay(const platform::Rect& bounds);

// A title bar `width` wide and `height` high at `top`, in the bar's blue:
// the title `name` in the middle, the back button on the left, and a left
// and a right button (hidden) for those the page asks for.
struct PageTitleBar {
  platform::View::Ptr bar;
  std::shared_ptr<platform::Label> title;
  std::shared_ptr<MyBackButton> back;
  std::shared_ptr<platform::Button> left, right;
};
// The blue of the bar, which the page's own background takes too.
platform::Color pageTitleBarColour();
PageTitleBar makePageTitleBar(double width, double top, double height, const std::string& name);

}  // namespace nimbra
