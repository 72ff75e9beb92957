// The home's neighbour interfaces are declarations only; compiling the
// header on its own here keeps it including what it uses.
#include "home/HomeServices.h"
