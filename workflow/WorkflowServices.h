#pragma once
// What the workflow screens need of the subsystems built after them: one
// small interface per need, implemented by the later subsystem and found in
// the registry (services::Registry, filled by app/Wiring.cpp). An empty slot
// means the feature is absent and the screens leave it out.
#include <memory>
#include <string>
#include <unordered_map>

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Organisation directory: avatars of people by id
// ---------------------------------------------------------------------------
// Person id -> avatar address (the picture path the server's
// "downloadpic.do" serves); people without an avatar have no entry.
using AvatarDictionary = std::unordered_map<std::string, std::string>;

// Implemented by the directory's shared cache ("BrowserData"); the
// sign-opinion list shows the avatar of each opinion's author from it
// (absent: rows get no avatar address). Main thread.
class DirectoryAvatars {
 public:
  virtual ~DirectoryAvatars() = default;
  // The dictionary of the last directory cache build (shared, never
  // changed; empty before the first build). Never null.
  virtual std::shared_ptr<const AvatarDictionary> dict() = 0;
  // A new dictionary made now from the directory's list of all people.
  virtual std::shared_ptr<const AvatarDictionary> getDictionary() = 0;
};

}  // namespace nimbra::services

namespace platform {
class View;
class WebView;
}  // namespace platform

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Handwriting and image review
// ---------------------------------------------------------------------------

// Implemented by the process screen: the review asks it for its title bar,
// and says which mode it is in (reading, or editing with a tool) when it
// shows and whenever that changes, so the bar's title names the mode the
// round button and the tools are in.
class ReviewViewDelegate {
 public:
  virtual ~ReviewViewDelegate() = default;
  virtual std::shared_ptr<platform::View> titleViewForReviewView() = 0;
  virtual void reviewViewModeChanged(bool /*editing*/) {}
};

// A full-screen review of handwritten marks on a picture or a PDF. The host
// frames its view (flexible width and height), adds it, calls showView()
// and loads the page to mark up. Main thread.
class ReviewView {
 public:
  enum class Type { None = 0, Picture = 1, Pdf = 2 };
  // What the review gives back when it is confirmed: PNG bytes of the
  // marked-up picture, or the PDF with the marks drawn onto its pages.
  struct Result {
    Type type = Type::None;
    std::string bytes;
  };
  // The page and its marks as they stood when confirm was pressed. Writing
  // the result from it reads no view, so the host may do it on a worker.
  class Capture {
   public:
    virtual ~Capture() = default;
    virtual Type type() const = 0;
    // The result's bytes (empty when there is nothing to write, and for a
    // type this review cannot write). Any thread, any number of times.
    virtual Result write() const = 0;
    // Whether a pen drew anything: rubber strokes alone mark nothing, and a
    // copy without a mark is nothing to send.
    virtual bool marked() const = 0;
  };

  virtual ~ReviewView() = default;
  virtual std::shared_ptr<platform::View> view() = 0;
  virtual void setDelegate(std::weak_ptr<ReviewViewDelegate> delegate) = 0;
  // Builds the title bar (from the delegate), the pages and the pen tools.
  virtual void showView() = 0;
  // A picture from its bytes as the page to mark up.
  virtual void loadImage(const std::string& bytes) = 0;
  // The whole content of a web view rendered as one picture.
  virtual void loadImageFromWebview(platform::WebView& web) = 0;
  // A PDF from its bytes.
  virtual void loadPDFData(const std::string& bytes) = 0;
  // A PDF file by its path, its ink annotations drawn as strokes; the file
  // is read during the call (its opener deletes it right after).
  virtual void loadPDF(const std::string& path) = 0;
  // 1 = read.
  virtual void setRPState(int state) = 0;
  virtual void setCanEdit(bool canEdit) = 0;
  virtual void setCatagorShow(bool show) = 0;
  // The marks and the page as they stand now: a picture after loadImage /
  // loadImageFromWebview, a PDF after loadPDF / loadPDFData. Main thread;
  // never null.
  virtual std::shared_ptr<const Capture> capture() = 0;
};

// The registry's slot: a new review per use (absent: no review opens).
class ReviewViews {
 public:
  virtual ~ReviewViews() = default;
  virtual std::shared_ptr<ReviewView> makeReviewView() = 0;
};

}  // namespace nimbra::services
