#pragma once
// Finding a screen in a view tree the way a person sees it: the screen of
// class `T` that serves a table shown within `view` (list screens are
// their tables' data sources, not views of their own).
#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace nimbra::test {

template <class T>
std::shared_ptr<T> screenOf(const platform::View::Ptr& view) {
  if (!view) return nullptr;
  if (auto table = std::dynamic_pointer_cast<platform::TableView>(view))
    if (auto found = std::dynamic_pointer_cast<T>(table->dataSource())) return found;
  for (const auto& sub : view->subviews())
    if (auto found = screenOf<T>(sub)) return found;
  return nullptr;
}

}  // namespace nimbra::test
