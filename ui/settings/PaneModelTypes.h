#pragma once

#include "ui/settings/PickerItem.h"

#include <QString>

#include <vector>

namespace vidmira::ui {

// A label with its value at the row's trailing side.
struct LabeledRow {
    QString label;
    QString value;

    friend bool operator==(const LabeledRow&, const LabeledRow&) = default;
};

// A short text shown under a control; alert ones are drawn in red.
struct CaptionNote {
    QString text;
    bool isAlert = false;

    friend bool operator==(const CaptionNote&, const CaptionNote&) = default;
};

} // namespace vidmira::ui
