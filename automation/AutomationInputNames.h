#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vidmira {

// The names automation clients give keys, modifiers and buttons, as the dongle's HID
// values. Letter case never matters; "_" stands for a space in key names.

// The keyboard usage of a named key: the named keys, then a single letter or digit.
std::optional<std::uint8_t> usbKeycode(const QString& name);
// The modifier byte of the names. Throws operationFailed naming the first unknown one.
std::uint8_t usbModifiers(const QStringList& names);
// The button bit. Throws operationFailed naming an unknown button.
std::uint8_t mouseButton(const QString& name);

} // namespace vidmira
