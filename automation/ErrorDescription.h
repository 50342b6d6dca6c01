#pragma once

#include <QString>

#include <exception>

namespace vidmira {

// The user-facing text of a failure that reached the automation server: the automation
// and server errors' own descriptions, the capture engine's localized description, else
// what() of any standard exception.
QString errorDescription(std::exception_ptr error);

} // namespace vidmira
