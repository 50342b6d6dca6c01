#pragma once

#include "automation/AutomationRecords.h"

#include <QJsonObject>
#include <QString>

#include <vector>

namespace vidmira {

// A capture mode as the actions describe it: "<W>x<H> @ <rate> FPS • <pixel format>", the
// rate whole when it lies within 0.01 of a whole number, else with two decimals.
QString actionModeDescription(const AutomationCaptureMode& mode);

// The listed devices by name: a name that occurs once is the key by itself, a shared one is
// followed by " [<id>]"; a key that is still taken gets " (2)", " (3)", … so that no device
// is lost. Values are the ids.
QJsonObject actionDeviceMap(const std::vector<AutomationCaptureDevice>& devices);

// A record as the status and diagnostics actions return it: one member per line, two-space
// indentation, keys in ascending order.
QString actionJSON(const QJsonObject& record);

// Compact JSON text of a map of strings.
QString compactJSON(const QJsonObject& map);

} // namespace vidmira
