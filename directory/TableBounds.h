#pragma once
// The most rows one directory table reply may hold (QuelorDBUtils's table
// writes): several times the people of the largest organisations a server
// serves. A reply beyond it is a server (or a download) gone wrong, and
// would fill the disk before it ended; it is refused whole (RefusedInput),
// and the table and its sync stamp stay as they were.
#include <cstddef>

namespace nimbra {

inline constexpr size_t kMaxDirectoryTableRows = 1'000'000;

}  // namespace nimbra
