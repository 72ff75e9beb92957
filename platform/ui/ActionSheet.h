#pragma once
// The action sheet lives with the alert view (both are modal message boxes
// over the key window); this header is where callers look for it.
#include "platform/ui/AlertView.h"
