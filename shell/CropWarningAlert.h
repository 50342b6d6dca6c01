#pragma once

#include <functional>

namespace vidmira {

// The warning before a full-frame recording while a capture area is set: a window-modal
// alert opened without a nested event loop; answer(true) when the user continues.
void showCropWarningAlert(std::function<void(bool proceed)> answer);

} // namespace vidmira
