#pragma once

#include "ui/settings/PaneModelTypes.h"

#include <QString>

#include <vector>

class QComboBox;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace vidmira::ui {

// The look the settings panes share: a scrolling column of titled sections, labelled rows,
// and caption notes in the secondary text colour.
class PaneForm {
public:
    // Fills the pane with a scroll area whose column the sections go into.
    explicit PaneForm(QWidget& pane);

    // A titled section at the end of the column; an empty title gives a section without header.
    QVBoxLayout* addSection(const QString& title, const QString& objectName);
    // Ends the column: what follows the last section is empty space.
    void finish();

    enum class TextSize { regular, caption, caption2 };

    // A wrapped text in the secondary colour; alert tone draws it red.
    static QLabel* note(const QString& text, TextSize size, QWidget* parent = nullptr);
    static void setNoteTone(QLabel& label, bool isAlert);
    // A row of a label and its value at the trailing side; returns the value's label.
    static QLabel* addLabeledRow(QVBoxLayout& section, const QString& label, const QString& objectName);
    // Replaces the combo box's items when they differ and selects the tag (none when no item
    // carries it), without emitting the box's signals.
    static void showPicker(QComboBox& box, const std::vector<PickerItem>& items, const QString& selectedTag,
                           bool hasSelection = true);

    // Empties the clipboard, then puts the text on it as plain text.
    static void copyToClipboard(const QString& text);

private:
    QVBoxLayout* column_;
};

} // namespace vidmira::ui
