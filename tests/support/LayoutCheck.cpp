/*
 * Lays out a view tree and lists the labels too small for their text and the views that reach off
 * the screen. layoutFaults() does the layout first because walk() only reads frames; walk() then
 * goes from parent to child, adding to one shared list. A label can earn two lines, one for its
 * place and one for its text.
 */
#include "tests/support/LayoutCheck.h"

#include <cstdio>
#include <typeinfo>

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace nimbra::test {
namespace {

constexpr double kSlack = 0.5;  // rounding of the text measure

std::string describe(const platform::View& view) {
  std::string name = view.className();
  if (auto* label = dynamic_cast<const platform::Label*>(&view)) name += " \"" + label->text() + "\"";
  return name;
}

std::string sizes(double needed, double has) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f, has %.1f", needed, has);
  return text;
}

// With shrinking allowed, text 200 wide and a minimum factor of 0.5 needs 100, which still passes
// in a box of 99.5. A one-line label is judged by width alone, any other by the height its text
// takes at the label's width.
void checkLabel(const platform::Label& label, std::vector<std::string>& faults) {
  if (label.text().empty()) return;
  const platform::Size box = label.bounds().size;
  const double scale = label.adjustsFontSizeToFitWidth() && label.minimumScaleFactor() > 0
                           ? label.minimumScaleFactor()
                           : 1.0;
  if (label.numberOfLines() == 1) {
    const double needed = label.sizeThatFits(platform::Size{0, 0}).width * scale;
    if (needed > box.width + kSlack) faults.push_back(describe(label) + ": text needs width " + sizes(needed, box.width));
    return;
  }
  const platform::Size fitted = label.sizeThatFits(platform::Size{box.width, 0});
  if (fitted.height * scale > box.height + kSlack)
    faults.push_back(describe(label) + ": text needs height " + sizes(fitted.height * scale, box.height));
}

// A plain holder without a ground or a border draws nothing of its own:
// only what it holds can be seen, and that is looked at by itself.
bool drawsNothing(const platform::View& view) {
  // typeid asks for exactly View: a subclass may draw something itself, so it is not excused even
  // without a ground or border.
  return typeid(view) == typeid(platform::View) && view.backgroundColor().a <= 0.01 &&
         view.layer().borderWidth <= 0;
}

void walk(const platform::View& view, const platform::View& root, platform::Size screen,
          std::vector<std::string>& faults) {
  // Returning here leaves out the whole subtree, not just this view.
  if (view.isHidden() || view.alpha() <= 0.01) return;
  if (&view != &root && !drawsNothing(view)) {
    // Edges are compared in the root's coordinates. On a screen 320 wide, a right edge at 320.5
    // passes and one at 321 is a fault.
    const platform::Rect onScreen = view.convertRect(view.bounds(), &root);
    const bool beyond = onScreen.minX() < -kSlack || onScreen.minY() < -kSlack ||
                        onScreen.maxX() > screen.width + kSlack || onScreen.maxY() > screen.height + kSlack;
    if (beyond && onScreen.size.width > 0 && onScreen.size.height > 0) {
      char text[128];
      std::snprintf(text, sizeof text, ": frame (%.1f, %.1f, %.1f x %.1f) leaves the %.0f x %.0f screen",
                    onScreen.minX(), onScreen.minY(), onScreen.size.width, onScreen.size.height, screen.width,
                    screen.height);
      faults.push_back(describe(view) + text);
    }
  }
  if (auto* label = dynamic_cast<const platform::Label*>(&view)) checkLabel(*label, faults);
  // Comes after the checks above, so the scroll view's own frame is still judged.
  if (dynamic_cast<const platform::ScrollView*>(&view)) return;
  for (const auto& child : view.subviews()) walk(*child, root, screen, faults);
}

}  // namespace

std::vector<std::string> layoutFaults(platform::View& root, platform::Size screen) {
  root.layoutIfNeeded();
  std::vector<std::string> faults;
  walk(root, root, screen, faults);
  return faults;
}

}  // namespace nimbra::test
