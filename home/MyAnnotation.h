#pragma once
// The annotation that places a given position on a map (no title).
#include "platform/ui/MapView.h"

namespace nimbra {

class MyAnnotation : public platform::MapAnnotation {
 public:
  explicit MyAnnotation(const platform::LocationCoordinate& coordinate) : myCoordinate_(coordinate) {}

  platform::LocationCoordinate coordinate() const override { return myCoordinate_; }
  const platform::LocationCoordinate& myCoordinate() const { return myCoordinate_; }
  void setMyCoordinate(const platform::LocationCoordinate& coordinate) { myCoordinate_ = coordinate; }

 private:
  platform::LocationCoordinate myCoordinate_;
};

}  // namespace nimbra
