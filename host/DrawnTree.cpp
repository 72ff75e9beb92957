#include "host/DrawnTree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <typeinfo>
#include <utility>

namespace host {

using platform::AffineTransform;
using platform::Rect;
using platform::View;

namespace {

constexpr Rect kEverywhere{-1e9, -1e9, 2e9, 2e9};

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

void walk(View* v, const AffineTransform& toWindow, double alpha, const Rect& clip, int parent, uint64_t place,
          std::vector<DrawnView>& out) {
  size_t index = out.size();
  DrawnView d;
  d.view = v;
  d.parent = parent;
  d.toWindow = toWindow;
  d.inheritedAlpha = alpha;
  d.clip = clip;
  d.place = place;
  const auto& layer = std::as_const(*v).layer();  // read only: no change noted
  // Shadows reach past the bounds by their offset and blur.
  Rect ownArea = v->bounds();
  if (layer.shadowOpacity > 0 && !layer.shadowColor.isClear()) {
    double reach = std::ceil(layer.shadowRadius) + 1;
    ownArea = ownArea.unionWith(ownArea.offsetBy(layer.shadowOffset.width, layer.shadowOffset.height)
                                    .insetBy(-reach, -reach));
  }
  // One pixel more on each side for anti-aliased edges.
  d.area = toWindow.apply(ownArea).insetBy(-1, -1).intersection(clip);
  out.push_back(d);

  Rect childClip = clip;
  if (v->clipsToBounds()) childClip = clip.intersection(toWindow.apply(v->bounds()));
  double childAlpha = alpha * v->alpha();
  uint64_t indexInParent = 0;
  for (const auto& sub : v->subviews()) {
    ++indexInParent;
    if (sub->isHidden() || sub->alpha() <= 0) continue;
    const Rect& sb = sub->bounds();
    AffineTransform t = AffineTransform::translation(-sb.midX(), -sb.midY())
                            .concat(sub->transform())
                            .concat(AffineTransform::translation(sub->center().x, sub->center().y))
                            .concat(toWindow);
    walk(sub.get(), t, childAlpha, childClip, static_cast<int>(index), mix(place, indexInParent), out);
  }
  out[index].subtreeEnd = out.size();
}

uint64_t mix(uint64_t h, double v) { return mix(h, std::bit_cast<uint64_t>(v)); }
uint64_t mix(uint64_t h, const platform::Color& c) {
  h = mix(mix(mix(mix(h, c.r), c.g), c.b), c.a);
  return mix(h, reinterpret_cast<uintptr_t>(c.pattern.get()));
}
uint64_t mix(uint64_t h, const Rect& r) {
  return mix(mix(mix(mix(h, r.origin.x), r.origin.y), r.size.width), r.size.height);
}

// Everything about a view that the renderer reads. Content that a view
// draws itself changes only with a redraw request, as on the phone.
uint64_t stateOf(const DrawnView& d) {
  const View& v = *d.view;
  uint64_t h = typeid(v).hash_code();
  const AffineTransform& t = d.toWindow;
  for (double x : {t.a, t.b, t.c, t.d, t.tx, t.ty}) h = mix(h, x);
  h = mix(h, v.bounds());
  h = mix(h, d.clip);
  h = mix(h, d.inheritedAlpha * v.alpha());
  h = mix(h, v.backgroundColor());
  h = mix(h, v.tintColor());
  const auto& l = v.layer();
  h = mix(mix(mix(h, l.cornerRadius), l.borderWidth), l.borderColor);
  h = mix(h, static_cast<uint64_t>(l.masksToBounds));
  h = mix(mix(mix(h, l.shadowColor), l.shadowOpacity), l.shadowRadius);
  h = mix(mix(h, l.shadowOffset.width), l.shadowOffset.height);
  h = mix(h, static_cast<uint64_t>(v.contentMode()));
  h = mix(h, v.displayRequestCount());
  // Its place among its siblings (and theirs up the tree): a view brought
  // to the front changes what covers what. A view added on top moves no
  // other view's place.
  h = mix(h, d.place);
  return h;
}

}  // namespace

std::vector<DrawnView> flattenTrees(const std::vector<View*>& roots) {
  std::vector<DrawnView> out;
  // A window's place is its place among the windows too: one raised over
  // another by its level changes what covers what.
  uint64_t indexInScreen = 0;
  for (View* root : roots) {
    ++indexInScreen;
    if (!root || root->isHidden() || root->alpha() <= 0) continue;
    root->layoutIfNeeded();
    const Rect& b = root->bounds();
    Rect f = root->frame();
    walk(root, AffineTransform::translation(f.origin.x - b.origin.x, f.origin.y - b.origin.y), 1.0, kEverywhere, -1,
         mix(reinterpret_cast<uintptr_t>(root), indexInScreen), out);
  }
  return out;
}

std::vector<Rect> ChangeTracker::changes(const std::vector<DrawnView>& drawn) {
  std::vector<Rect> areas;
  for (auto& [view, seen] : seen_) seen.visited = false;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const DrawnView& d = drawn[i];
    uint64_t state = stateOf(d);
    auto it = seen_.find(d.view);
    // A view freed and another made at the same address is a new view.
    bool same = it != seen_.end() && it->second.view.lock().get() == d.view;
    if (!same) {
      if (it != seen_.end()) areas.push_back(it->second.area);
      Seen s{d.view->weak_from_this(), state, d.area, true};
      seen_.insert_or_assign(d.view, s);
      areas.push_back(d.area);
      continue;
    }
    Seen& s = it->second;
    s.visited = true;
    if (s.state != state) {
      areas.push_back(s.area);
      areas.push_back(d.area);
      s.state = state;
      s.area = d.area;
    }
  }
  // Views no longer drawn leave their area behind.
  for (auto it = seen_.begin(); it != seen_.end();) {
    if (!it->second.visited) {
      areas.push_back(it->second.area);
      it = seen_.erase(it);
    } else {
      ++it;
    }
  }
  if (first_) {
    first_ = false;
    areas.clear();
    areas.push_back(kEverywhere);
  }
  areas.erase(std::remove_if(areas.begin(), areas.end(), [](const Rect& r) { return r.isEmpty(); }), areas.end());
  return areas;
}

void ChangeTracker::reset() {
  seen_.clear();
  first_ = true;
}

std::vector<Rect> mergeAreas(std::vector<Rect> areas, size_t maxCount) {
  // Repeatedly join any two that overlap, then the two whose union grows
  // least, until few enough remain.
  bool joined = true;
  while (joined) {
    joined = false;
    for (size_t i = 0; i < areas.size() && !joined; ++i)
      for (size_t j = i + 1; j < areas.size() && !joined; ++j)
        if (areas[i].intersects(areas[j]) || areas[i].contains(areas[j]) || areas[j].contains(areas[i])) {
          areas[i] = areas[i].unionWith(areas[j]);
          areas.erase(areas.begin() + static_cast<long>(j));
          joined = true;
        }
  }
  auto cost = [](const Rect& a, const Rect& b) {
    Rect u = a.unionWith(b);
    return u.width() * u.height() - a.width() * a.height() - b.width() * b.height();
  };
  while (areas.size() > maxCount) {
    size_t bi = 0, bj = 1;
    double best = cost(areas[0], areas[1]);
    for (size_t i = 0; i < areas.size(); ++i)
      for (size_t j = i + 1; j < areas.size(); ++j)
        if (double c = cost(areas[i], areas[j]); c < best) {
          best = c;
          bi = i;
          bj = j;
        }
    areas[bi] = areas[bi].unionWith(areas[bj]);
    areas.erase(areas.begin() + static_cast<long>(bj));
  }
  return areas;
}

}  // namespace host
