#pragma once
// The ink an earlier reviewer (王五, legal) left in the demo's contract
// (files/contract.pdf, written by contract_pdf.cpp): per annotation its
// page, its strokes in the page's points from the top left (the file
// stores them from the bottom left), width and colour. Tests look for it on
// the pages the review draws. Each page's ink lies partly in the page's top
// left 320 × 400 points, what the review shows of a page at first.
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::demo {

inline constexpr int kContractPages = 24;
inline const platform::Size kContractPage(595, 842);

struct ContractInk {
  int page;  // from 1
  std::vector<std::vector<platform::Point>> strokes;
  double width;
  platform::Color colour;
  std::u16string note;
};

// Every annotation, in the order the file holds them.
std::vector<ContractInk> contractInk();

}  // namespace nimbra::demo
