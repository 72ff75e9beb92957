// The helper's two drawing services, kept apart from its requests so the
// file that talks to the server draws nothing: a picture loaded into a view
// through the shared picture loader, and a text's height as a row's label
// shows it.
#include "microblog/models/HttpTool.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RichTextLabel.h"
#include "widgets/ServerImage.h"

namespace nimbra::microblog {

platform::Subscription HttpTool::downloadImage(const std::string& url, const platform::Image::Ptr& placeholder,
                                               const std::shared_ptr<platform::ImageView>& view) {
  return loadImageWithURL(view, url, placeholder, false);
}

double HttpTool::getHeightWithString(const std::string& text, double width) {
  platform::RichTextLabel label(platform::Rect(10, 160, width, 84));
  label.setFont(platform::Font::named("MicrosoftYaHei", 12));
  label.setText(cleanedText(text));
  return label.optimumSize(width).height;
}

}  // namespace nimbra::microblog
