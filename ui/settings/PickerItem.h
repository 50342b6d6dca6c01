#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vidmira::ui {

// One choice of a settings picker: the text that identifies it, what it shows, and whether
// it can be chosen.
struct PickerItem {
    QString tag;
    QString title;
    bool enabled = true;

    friend bool operator==(const PickerItem&, const PickerItem&) = default;
};

using PickerItems = std::vector<PickerItem>;

// The selected tag, but only when an item carries it: a picker whose value names no item
// shows no selection.
inline std::optional<QString> shownSelection(const PickerItems& items, const QString& tag)
{
    for (const PickerItem& item : items)
        if (item.tag == tag)
            return tag;
    return std::nullopt;
}

} // namespace vidmira::ui
