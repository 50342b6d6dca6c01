#pragma once

#include <QString>

#include <vector>

namespace vidmira::ui {

// One choice of a settings picker: what it shows and the tag it selects by.
struct PickerItem {
    QString label;
    QString tag;

    friend bool operator==(const PickerItem&, const PickerItem&) = default;
};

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
