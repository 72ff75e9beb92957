#pragma once
// What a person sees cut or lost in a laid-out view tree: a label whose text
// is measured wider than its frame (or, on several lines, taller), and a
// view shown on the screen whose frame reaches past the screen's edges.
//
// Hidden and transparent views and what they hold are not looked at; nor is
// what lies inside a scroll view, which moves its content past its edges on
// purpose. A plain holder that draws nothing (no ground, no border) is not
// itself a fault wherever it lies; what it holds still is. A label that shrinks its font to fit is measured at its smallest.
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace nimbra::test {

// One line per fault, naming the view (its class and text) and the sizes.
// Lays the tree out first, as the next drawing would.
std::vector<std::string> layoutFaults(platform::View& root, platform::Size screen = {320, 568});

}  // namespace nimbra::test
