#pragma once
// The annotation that places a given position on a map (no title).
#include "platform/ui/MapView.h"

namespace nimbra {

class MyAnnotation : public platform::MapAnnotation {
 public:
  explicit MyAnnotation(const platform::LocationCoordinate2D& coordinate) : myCoordinate_(coordinate) {}

  platform::LocationCoordinate2D coordinate() const override { return myCoordinate_; }
  const platform::LocationCoordinate2D& myCoordinate() const { return myCoordinate_; }
  void setMyCoordinate(const platform::LocationCoordinate2D& coordinate) { myCoordinate_ = coordinate; }

 private:
  platform::LocationCoordinate2D myCoordinate_;
};

}  // namespace nimbra
