/*
 * Runs two kinds of animation on the run loop's clock. For a view block it records the visible
 * views, runs the block, compares, puts the old values back and schedules finish(), which writes
 * the end values in one step; nothing in between is written to the views. A layer animation is an
 * entry under its layer's identity and a key, with a timer that ends it, and presentationValue()
 * works out its current value from the clock when asked. Each kind has its own static state, whose
 * running animations a reset drops without calling completions or stop callbacks.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/base/RunLoop.h"
#include "platform/base/StallProbe.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// The properties a block is compared on. Anything else set inside a block takes effect at once and
// isn't put back.
enum class Prop { Center, Bounds, Transform, Alpha, Background };

struct ViewState {
  Point center;
  Rect bounds;
  AffineTransform transform;
  double alpha = 1;
  Color background;
};

ViewState stateOf(const View& v) { return {v.center(), v.bounds(), v.transform(), v.alpha(), v.backgroundColor()}; }

using PropValue = std::variant<Point, Rect, AffineTransform, double, Color>;

PropValue read(const View& v, Prop p) {
  switch (p) {
    case Prop::Center: return v.center();
    case Prop::Bounds: return v.bounds();
    case Prop::Transform: return v.transform();
    case Prop::Alpha: return v.alpha();
    case Prop::Background: return v.backgroundColor();
  }
  return 0.0;
}

// Needs the value type that read() gives for the same property; with another, std::get throws
// std::bad_variant_access.
void write(View& v, Prop p, const PropValue& value) {
  switch (p) {
    case Prop::Center: v.setCenter(std::get<Point>(value)); break;
    case Prop::Bounds: v.setBounds(std::get<Rect>(value)); break;
    case Prop::Transform: v.setTransform(std::get<AffineTransform>(value)); break;
    case Prop::Alpha: v.setAlpha(std::get<double>(value)); break;
    case Prop::Background: v.setBackgroundColor(std::get<Color>(value)); break;
  }
}

// One property of one view. The weak pointer keeps an animation from holding its view alive; key
// is compared for identity but not dereferenced, as the view may be gone.
struct Change {
  std::weak_ptr<View> view;
  const View* key;
  Prop prop;
  PropValue start, end;
};

struct Running {
  uint64_t id;
  // The run loop's handle for the finish() call, which finishAll() needs to cancel it.
  uint64_t scheduled;
  std::vector<Change> changes;
  Animation::Completion completion;
};

struct State {
  bool zeroPolicy = false;
  // How many blocks are open now. Above zero, animate() treats its block as nested.
  int depth = 0;
  uint64_t nextId = 1;
  std::map<uint64_t, Running> running;
  // The snapshot of the block being run (views seen before it ran).
  std::map<const View*, std::pair<std::weak_ptr<View>, ViewState>>* snapshot = nullptr;
};

State& st() {
  static State s;
  static bool registered = [] {
    // nextId keeps counting through a reset, so a finish() timer from before it can't match a
    // later animation.
    registerResetHook([] {
      State& x = st();
      x.zeroPolicy = false;
      x.depth = 0;
      x.running.clear();
      x.snapshot = nullptr;
    });
    return true;
  }();
  (void)registered;
  return s;
}

// A view already recorded is skipped along with its subviews, so a view that is both in a window
// and in the extra list is stored once.
void collect(const View::Ptr& v, std::map<const View*, std::pair<std::weak_ptr<View>, ViewState>>& out) {
  if (!v || out.count(v.get())) return;
  out[v.get()] = {v, stateOf(*v)};
  for (auto& sub : v->subviews()) collect(sub, out);
}

// Views outside the visible windows animate only when passed in as extra; otherwise their changes
// apply at once.
std::map<const View*, std::pair<std::weak_ptr<View>, ViewState>> takeSnapshot(const std::vector<View::Ptr>& extra) {
  std::map<const View*, std::pair<std::weak_ptr<View>, ViewState>> snap;
  for (auto& w : Window::visibleWindows()) collect(w, snap);
  for (auto& v : extra) collect(v, snap);
  return snap;
}

// Runs a completion timed under its own code: the loop's item around it
// (this file's timer) names nothing its reader could mend.
void complete(const Animation::Completion& completion, bool finished) {
  stallprobe::Scope probe("item", completion.target_type());
  completion(finished);
}

// An unknown id is ignored. The entry leaves the map before anything is written or called, so a
// completion can start or finish other animations without meeting this one again.
void finish(uint64_t id, bool finished) {
  auto it = st().running.find(id);
  if (it == st().running.end()) return;
  Running r = std::move(it->second);
  st().running.erase(it);
  for (auto& c : r.changes) {
    // With alpha going from 1 to 0 the view reads 1 until now. If it reads 0.5 instead, other code
    // set that and the 0 is dropped.
    auto v = c.view.lock();
    // A property that other code set meanwhile keeps that newer value.
    if (v && read(*v, c.prop) == c.start) write(*v, c.prop, c.end);
  }
  if (r.completion) complete(r.completion, finished);
}

}  // namespace

void Animation::animate(double duration, Block animations, Completion completion) {
  animate(duration, 0, AnimationCurve::EaseInOut, std::move(animations), std::move(completion));
}

void Animation::animate(double duration, double delay, unsigned options, Block animations, Completion completion) {
  // Bits 16 and 17 hold the curve: 131072 >> 16 is 2. The other option bits aren't read.
  auto curve = static_cast<AnimationCurve>((options >> 16) & 3);
  animate(duration, delay, curve, std::move(animations), std::move(completion));
}

void Animation::animate(double duration, double delay, AnimationCurve, Block animations, Completion completion,
                        std::vector<View::Ptr> extra) {
  State& s = st();
  // Negative times count as 0. Delay and duration form a single wait: 0.1 and 0.3 put the end
  // values in place after 0.4.
  double total = std::max(0.0, duration) + std::max(0.0, delay);
  bool immediate = s.zeroPolicy || total <= 0;
  // The block just runs here, with no entry of its own in running. Inside an animated block its
  // changes are found by the outer comparison and land at the outer block's end, while its own
  // completion waits for its own total. Raising depth also makes a timed block inside an immediate
  // one apply at once.
  if (immediate || s.depth > 0) {
    // Nested blocks belong to the outer block's changes.
    if (animations) {
      ++s.depth;
      animations();
      --s.depth;
    }
    if (completion) {
      if (immediate) {
        // Goes through the run loop even with no time to wait, instead of being called from inside
        // animate().
        dispatchMain([completion] { complete(completion, true); });
      } else {
        dispatchAfter(total, [completion] { complete(completion, true); });
      }
    }
    return;
  }

  auto before = takeSnapshot(extra);
  auto* outer = s.snapshot;
  // Points at a local map, so it has to be put back before this call returns.
  // performWithoutAnimation() edits the map through it while the block runs.
  s.snapshot = &before;
  ++s.depth;
  if (animations) animations();
  --s.depth;
  s.snapshot = outer;

  Running r;
  r.id = s.nextId++;
  r.completion = std::move(completion);
  // A view that joins the windows during the block isn't in this map, so its values stay as set;
  // one freed by the block is skipped.
  for (auto& [key, entry] : before) {
    auto v = entry.first.lock();
    if (!v) continue;
    ViewState now = stateOf(*v);
    const ViewState& was = entry.second;
    auto consider = [&](Prop p, PropValue a, PropValue b) {
      if (a == b) return;
      // A newer animation of the same property replaces the older one.
      for (auto& [id, other] : s.running) {
        // Two pending changes to one property would both write at their ends. The older animation
        // loses just this change and keeps its entry, so its completion still comes on time.
        other.changes.erase(std::remove_if(other.changes.begin(), other.changes.end(),
                                           [&](const Change& c) { return c.key == key && c.prop == p; }),
                            other.changes.end());
      }
      r.changes.push_back({v, key, p, a, b});
    };
    consider(Prop::Center, was.center, now.center);
    consider(Prop::Bounds, was.bounds, now.bounds);
    consider(Prop::Transform, was.transform, now.transform);
    consider(Prop::Alpha, was.alpha, now.alpha);
    consider(Prop::Background, was.background, now.background);
  }
  // Until the end the views show where they started.
  for (auto& c : r.changes) {
    // A block that takes alpha from 1 to 0 leaves the view reading 1 here; finish() relies on that
    // value to notice outside changes.
    if (auto v = c.view.lock()) write(*v, c.prop, c.start);
  }
  uint64_t id = r.id;
  // The timer carries just the id, so it finds nothing if the animation was finished early. An
  // animation without changes is stored too, since its completion is still due after the full
  // time.
  r.scheduled = dispatchAfter(total, [id] { finish(id, true); });
  s.running.emplace(id, std::move(r));
}

// Takes states before and after the changes and copies what differs into the block's starting
// snapshot. Say alpha started at 1, the block set 0.8 and these changes set 0.5: the start becomes
// 0.5, the comparison finds no difference and 0.5 shows at once.
void Animation::performWithoutAnimation(const Block& changes) {
  State& s = st();
  if (!changes) return;
  // No snapshot means no animated block is open, or the outermost one is immediate; either way
  // there is no comparison to keep the changes out of.
  if (!s.snapshot) {
    changes();
    return;
  }
  // Inside a block: what these changes set counts as the state before the
  // block, so the block's diff leaves it alone. What the block itself set
  // before them still animates.
  std::map<const View*, std::pair<std::weak_ptr<View>, ViewState>> before;
  for (auto& w : Window::visibleWindows()) collect(w, before);
  changes();
  auto* snap = s.snapshot;
  std::map<const View*, std::pair<std::weak_ptr<View>, ViewState>> after;
  for (auto& w : Window::visibleWindows()) collect(w, after);
  for (auto& [key, entry] : after) {
    auto it = snap->find(key);
    // Views the block's snapshot doesn't know aren't compared at its end, so there is no start
    // value to correct.
    if (it == snap->end()) continue;
    auto was = before.find(key);
    const ViewState& now = entry.second;
    ViewState& start = it->second.second;
    // A view that came into the windows with these changes: all of it.
    const bool all = was == before.end();
    const ViewState& prior = all ? now : was->second.second;
    if (all || prior.center != now.center) start.center = now.center;
    if (all || prior.bounds != now.bounds) start.bounds = now.bounds;
    if (all || !(prior.transform == now.transform)) start.transform = now.transform;
    if (all || prior.alpha != now.alpha) start.alpha = now.alpha;
    if (all || !(prior.background == now.background)) start.background = now.background;
  }
}

// Affects animations started from now on; those already running keep their timers.
void Animation::setZeroDurationPolicy(bool on) { st().zeroPolicy = on; }
bool Animation::zeroDurationPolicy() { return st().zeroPolicy; }
size_t Animation::runningCount() { return st().running.size(); }

bool Animation::isAnimating(const View* view) {
  for (auto& [id, r] : st().running) {
    for (auto& c : r.changes) {
      // The expiry check matters because a new view may be made at the address of a freed one.
      if (c.key == view && !c.view.expired()) return true;
    }
  }
  return false;
}

// Finishes the lowest id, the oldest, first and looks again each time, so animations started by a
// completion are finished as well. Completions of nested or immediate blocks are not in running
// and still come by their own dispatch.
void Animation::finishAll() {
  while (!st().running.empty()) {
    auto it = st().running.begin();
    cancelDispatch(it->second.scheduled);
    finish(it->first, true);
  }
}

// ---- Layer animations ----

double LayerAnimation::activeDuration() const {
  double d = duration / (speed > 0 ? speed : 1);
  if (repeatCount > 0) d *= repeatCount;
  if (autoreverses) d *= 2;
  return d;
}

std::shared_ptr<BasicAnimation> BasicAnimation::make(std::string keyPath) {
  auto a = std::make_shared<BasicAnimation>();
  a->keyPath = std::move(keyPath);
  return a;
}

// A path takes precedence over values. Control points are included: a move, a cubic curve and a
// close give 1 + 3 + 0 = 4 points. Without a path, values that aren't points are left out.
std::vector<Point> KeyframeAnimation::pathPoints() const {
  std::vector<Point> out;
  if (path) {
    for (const auto& element : path->elements()) {
      using T = PathElement::Type;
      const int n = element.type == T::Close ? 0 : element.type == T::QuadCurveTo ? 2 : element.type == T::CurveTo ? 3 : 1;
      for (int i = 0; i < n; ++i) out.push_back(element.points[i]);
    }
    return out;
  }
  for (const auto& v : values)
    if (const auto* p = std::get_if<Point>(&v)) out.push_back(*p);
  return out;
}

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::make(std::string keyPath) {
  auto a = std::make_shared<KeyframeAnimation>();
  a->keyPath = std::move(keyPath);
  return a;
}

std::shared_ptr<AnimationGroup> AnimationGroup::make() { return std::make_shared<AnimationGroup>(); }

std::shared_ptr<Transition> Transition::make(TransitionType type, TransitionSubtype subtype) {
  auto t = std::make_shared<Transition>();
  t->type = type;
  t->subtype = subtype;
  return t;
}

namespace {

struct LayerEntry {
  std::weak_ptr<View> view;
  LayerAnimation::Ptr animation;
  uint64_t timer = 0;
  uint64_t serial = 0;  // tells this entry from a later one under the same layer and key
  // Ended but kept, because the animation has removedOnCompletion off; presentationValue() may
  // still hold its final value.
  bool stopped = false;
  double startTime = 0;  // clock time when it was added
};

// Animations by the identity of their layer, never by the address of its
// view: a view freed and a new one made at its address share nothing.
struct LayerState {
  // Each list is in the order added, newest last, which presentationValue() relies on.
  std::map<uint64_t, std::vector<std::pair<std::string, LayerEntry>>> byLayer;
  uint64_t nextKey = 1;
  uint64_t nextSerial = 1;
};

LayerState& ls() {
  static LayerState s;
  static bool registered = [] {
    // The counters keep running through a reset, so an end timer from before it can't match a new
    // entry by serial.
    registerResetHook([] { ls().byLayer.clear(); });
    return true;
  }();
  (void)registered;
  return s;
}

uint64_t layerOf(const View* view) { return view ? view->layer().identity.value() : 0; }

void notifyStop(const LayerAnimation::Ptr& a, bool finished) {
  if (a->delegate) a->delegate->animationDidStop(*a, finished);
  if (a->onStop) a->onStop(*a, finished);
}

void purgeDead() {
  auto& m = ls().byLayer;
  for (auto it = m.begin(); it != m.end();) {
    // The first entry speaks for the whole list, since a list belongs to a single layer.
    bool dead = it->second.empty() || it->second.front().second.view.expired();
    it = dead ? m.erase(it) : std::next(it);
  }
}

// The common end for timers, removal and replacement. A serial of 0 takes whichever entry has the
// key; real serials start at 1.
void stopEntry(uint64_t layer, const std::string& key, bool finished, bool removeAlways, uint64_t serial = 0) {
  auto mit = ls().byLayer.find(layer);
  if (mit == ls().byLayer.end()) return;
  auto& list = mit->second;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& e) { return e.first == key; });
  if (it == list.end()) return;
  // An end timer only ends its own entry, not a later one under its key.
  if (serial && it->second.serial != serial) return;
  // A copy, because erasing the entry would otherwise leave nothing to notify.
  LayerAnimation::Ptr a = it->second.animation;
  bool wasStopped = it->second.stopped;
  if (!wasStopped) cancelDispatch(it->second.timer);
  // A natural end respects removedOnCompletion; removal and replacement pass removeAlways and
  // erase the entry regardless.
  if (removeAlways || a->removedOnCompletion) {
    list.erase(it);
    if (list.empty()) ls().byLayer.erase(mit);
  } else {
    it->second.stopped = true;
  }
  // Comes last, when the lists are settled, so a callback can add under the same key. An entry
  // that already stopped isn't reported again when it is removed later.
  if (!wasStopped) notifyStop(a, finished);
}

}  // namespace

void LayerAnimations::add(const View::Ptr& view, LayerAnimation::Ptr animation, std::string key) {
  if (!view || !animation) return;
  purgeDead();
  // Animations added without a key get one each, so they run side by side instead of replacing one
  // another.
  if (key.empty()) key = "animation-" + std::to_string(ls().nextKey++);
  const uint64_t layer = layerOf(view.get());
  // An animation already under this key is told that it stopped unfinished before the new one goes
  // in.
  stopEntry(layer, key, false, true);
  LayerEntry e;
  e.view = view;
  e.animation = animation;
  // beginTime is a delay from now: 0.5 with an active time of 2 ends after 2.5. The zero-duration
  // policy drops the delay too.
  double end = Animation::zeroDurationPolicy() ? 0 : std::max(0.0, animation->beginTime) + animation->activeDuration();
  e.serial = ls().nextSerial++;
  e.startTime = Clock::now();
  e.timer = dispatchAfter(end, [layer, key, serial = e.serial] { stopEntry(layer, key, true, false, serial); });
  // Stored before the start callbacks, so one that looks up or removes the animation finds it.
  ls().byLayer[layer].push_back({key, std::move(e)});
  if (animation->delegate) animation->delegate->animationDidStart(*animation);
  if (animation->onStart) animation->onStart(*animation);
}

LayerAnimation::Ptr LayerAnimations::get(const View* view, const std::string& key) {
  auto mit = ls().byLayer.find(layerOf(view));
  if (mit == ls().byLayer.end()) return nullptr;
  for (auto& [k, e] : mit->second) {
    if (k == key && !e.view.expired()) return e.animation;
  }
  return nullptr;
}

std::vector<std::string> LayerAnimations::keys(const View* view) {
  std::vector<std::string> out;
  auto mit = ls().byLayer.find(layerOf(view));
  if (mit == ls().byLayer.end()) return out;
  for (auto& [k, e] : mit->second) {
    if (!e.view.expired()) out.push_back(k);
  }
  return out;
}

void LayerAnimations::remove(const View* view, const std::string& key) {
  stopEntry(layerOf(view), key, false, true);
}

void LayerAnimations::removeAll(const View* view) {
  // keys() returns a copy, which stays valid while remove() erases from the list.
  for (auto& k : keys(view)) remove(view, k);
}

size_t LayerAnimations::runningCount() {
  size_t n = 0;
  for (auto& [layer, list] : ls().byLayer) {
    for (auto& [k, e] : list) {
      if (!e.stopped && !e.view.expired()) ++n;
    }
  }
  return n;
}

namespace {

// For t from 0 to 1. At 0.25, ease-in gives 0.0625, ease-out 0.4375 and the combined curve
// 0.15625.
double eased(MediaTiming timing, double t) {
  switch (timing) {
    case MediaTiming::EaseIn: return t * t;
    case MediaTiming::EaseOut: return 1 - (1 - t) * (1 - t);
    case MediaTiming::EaseInEaseOut: return t * t * (3 - 2 * t);
    case MediaTiming::Linear:
    case MediaTiming::Default: return t;
  }
  return t;
}

// Yields plain numbers; a point or another kind of value counts as missing, so presentationValue()
// finds nothing to report for it.
std::optional<double> number(const std::optional<AnimationValue>& v) {
  if (v && std::holds_alternative<double>(*v)) return std::get<double>(*v);
  return std::nullopt;
}

}  // namespace

std::optional<double> LayerAnimations::presentationValue(const View* view, const std::string& keyPath) {
  auto mit = ls().byLayer.find(layerOf(view));
  if (mit == ls().byLayer.end()) return std::nullopt;
  // The newest matching animation wins, as the one added last is on top.
  for (auto it = mit->second.rbegin(); it != mit->second.rend(); ++it) {
    const LayerEntry& e = it->second;
    if (e.view.expired()) continue;
    auto basic = std::dynamic_pointer_cast<BasicAnimation>(e.animation);
    if (!basic || basic->keyPath != keyPath) continue;
    auto from = number(basic->fromValue);
    auto to = number(basic->toValue);
    auto by = number(basic->byValue);
    // byValue counts only when toValue is missing: from 10 by 5 ends at 15. A missing start is
    // taken as 0.
    if (!to && by) to = from.value_or(0) + *by;
    if (!from && !to) continue;
    double a = from.value_or(0), b = to.value_or(0);
    const bool forwards = basic->fillMode == FillMode::Forwards || basic->fillMode == FillMode::Both;
    if (e.stopped) {
      // An autoreversing animation ends where it began, so that is the value it holds. Without a
      // forwards fill an older animation gets its chance.
      if (forwards) return basic->autoreverses ? a : b;
      continue;
    }
    double local = Clock::now() - e.startTime - std::max(0.0, basic->beginTime);
    // Still inside the begin delay: the start value shows with a backwards fill, otherwise an
    // older animation decides.
    if (local < 0) {
      if (basic->fillMode == FillMode::Backwards || basic->fillMode == FillMode::Both) return a;
      continue;
    }
    double cycle = basic->duration / (basic->speed > 0 ? basic->speed : 1);
    // Keeps the divisions below from dividing by zero.
    if (cycle <= 0) return b;
    double active = basic->activeDuration();
    // The time is up but the end timer hasn't run yet, so the end value shows whatever the fill
    // mode.
    if (local >= active) return basic->autoreverses ? a : b;
    double span = basic->autoreverses ? 2 * cycle : cycle;
    double within = std::fmod(local, span);
    // With a cycle of 2 and autoreverse, local 3 lies in the way back: span is 4, within is 3 and
    // t = 2 - 3 / 2 = 0.5.
    double t = basic->autoreverses && within > cycle ? 2 - within / cycle : within / cycle;
    t = eased(basic->timing, std::clamp(t, 0.0, 1.0));
    return a + (b - a) * t;
  }
  return std::nullopt;
}

}  // namespace platform
