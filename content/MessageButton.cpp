/*
 * Builds a Custom-type button from the frame; the fields keep their in-class defaults.
 */
#include "content/MessageButton.h"

namespace nimbra {

MessageButton::MessageButton(const platform::Rect& frame) : platform::Button(frame, platform::ButtonType::Custom) {}

}  // namespace nimbra
