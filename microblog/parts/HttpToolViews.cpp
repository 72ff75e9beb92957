// The helper's drawing service, kept apart from its requests so the file
// that talks to the server draws nothing: a picture loaded into a view
// through the shared picture loader.
#include "microblog/models/HttpTool.h"
#include "platform/ui/ImageView.h"
#include "widgets/ServerImage.h"

namespace nimbra::microblog {

platform::Subscription HttpTool::downloadImage(const std::string& url, const platform::Image::Ptr& placeholder,
                                               const std::shared_ptr<platform::ImageView>& view) {
  return loadImageWithURL(view, url, placeholder, false);
}

}  // namespace nimbra::microblog
