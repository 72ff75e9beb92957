#include "im/home/GroupImageView.h"

#include <algorithm>
#include <cmath>

#include "core/Session.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "widgets/ServerImage.h"

namespace nimbra::im {

using platform::Rect;

GroupImageView::GroupImageView(const Rect& frame) : View(frame) {}

double GroupImageView::faceSize(double width) { return std::floor((width - 3) / 2); }

std::vector<Rect> GroupImageView::faceFrames(size_t found, platform::Size size) {
  const double s = faceSize(size.width);
  std::vector<Rect> frames;
  if (found < 2) return frames;
  if (found == 2) {
    for (int i = 0; i < 2; ++i) frames.emplace_back(2 + i * (s + 2), (size.height - s) / 2, s, s);
    return frames;
  }
  const Rect top((size.width - s) / 2, 2, s, s);
  const Rect bottomLeft(2, s + 4, s, s);
  const Rect bottomRight(s + 4, s + 4, s, s);
  frames.push_back(top);
  for (size_t i = 1; i < found; ++i) frames.push_back(i % 2 == 1 ? bottomRight : bottomLeft);
  return frames;
}

namespace {

// The cells of a composite: look-ups end at the third person found.
constexpr size_t kCells = 3;
// Members looked up by one statement off the main thread: the reader
// connection is soon free again for the main thread's reads.
constexpr size_t kLookUpPart = 256;

bool isPerson(const platform::Value& record) { return record.is_object() && !record.empty(); }

}  // namespace

GroupImageView::Ptr GroupImageView::customViewWithArray(std::vector<std::string> loginIds, const Rect& frame) {
  auto view = std::make_shared<GroupImageView>(Rect(0, 0, frame.size.width, frame.size.height));
  view->setBackgroundColor(platform::Color::clear());
  view->setClipsToBounds(true);
  view->layer().cornerRadius = 3;

  // Three cells show at the most: the look-ups end at the third person
  // found. Made at every reload of the home's tables, a composite of an
  // all-staff room would otherwise ask the directory once and lay a face
  // once per member (100,000), each face over the one before in its cell.
  std::vector<platform::Value> people;
  size_t at = 0;
  for (; at < loginIds.size() && at < kLookUpsAtOnce && people.size() < kCells; ++at) {
    platform::Value person = QuelorDBUtils::querySingleDataHrmResource(loginIds[at]);
    if (isPerson(person)) people.push_back(std::move(person));
  }
  if (people.size() == kCells || at == loginIds.size()) {
    view->showFaces(people);
    return view;
  }
  // The rest off the main thread, stopped once the composite is let go.
  view->lookingUp_ = true;
  std::weak_ptr<GroupImageView> weak = view;
  platform::dispatchGlobal([weak, loginIds = std::move(loginIds), at, people = std::move(people)]() mutable {
    for (size_t from = at; from < loginIds.size() && people.size() < kCells; from += kLookUpPart) {
      if (weak.expired()) return;
      const size_t count = std::min(kLookUpPart, loginIds.size() - from);
      for (platform::Value& person : QuelorDBUtils::querySingleDataHrmResources({loginIds.data() + from, count}))
        if (isPerson(person) && people.size() < kCells) people.push_back(std::move(person));
    }
    platform::dispatchMain([weak, people = std::move(people)] {
      auto composite = weak.lock();
      if (!composite) return;
      composite->lookingUp_ = false;
      composite->showFaces(people);
    });
  });
  return view;
}

void GroupImageView::showFaces(const std::vector<platform::Value>& people) {
  const auto frames = faceFrames(people.size(), bounds().size);
  const auto placeholder = platform::Image::named(kDefaultAvatarImage);
  auto& data = Session::current();
  for (size_t i = 0; i < frames.size(); ++i) {
    auto face = std::make_shared<platform::ImageView>(frames[i]);
    face->setClipsToBounds(true);
    face->layer().cornerRadius = frames[i].size.width / 2;
    face->setImage(placeholder);
    const std::string header = platform::stringOf(people[i], "HeaderURL");
    if (!header.empty()) setImageWithURL(face, data.textOf(data.getHeadUrlWithString(header)), placeholder, true, false);
    addSubview(face);
  }
}

void showComposite(const std::shared_ptr<platform::ImageView>& avatar, std::vector<std::string> members) {
  cancelCurrentImageLoad(avatar);
  // The composite shown before goes, and its look-ups with it.
  avatar->removeAllSubviews();
  avatar->setImage(nullptr);
  avatar->layer().cornerRadius = 0;
  avatar->setClipsToBounds(true);
  avatar->addSubview(GroupImageView::customViewWithArray(std::move(members), avatar->frame()));
}

}  // namespace nimbra::im
