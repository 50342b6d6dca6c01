#include "ui/settings/PaneForm.h"

#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vidmira::ui {

namespace {

constexpr int topInset = 8;

// The scroll area sizes its column by the column's height for its width only when the area
// itself changes; a wrapped text or a row that appears deeper inside makes the column taller
// without that, and its sections would overlap. Each new layout of any widget in the column
// fits it again, once the layouts under way are done.
class ColumnFitter final : public QObject {
public:
    explicit ColumnFitter(QScrollArea& area) : QObject(&area), area_(area)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest && !queued_ && watched->isWidgetType() && area_.widget()
            && area_.widget()->isAncestorOf(static_cast<QWidget*>(watched))) {
            queued_ = true;
            QMetaObject::invokeMethod(
                this, [this] { fit(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        queued_ = false;
        // Setting it again makes the area size its widget anew.
        area_.setWidgetResizable(true);
    }

    QScrollArea& area_;
    bool queued_ = false;
};

QColor secondaryColour(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

} // namespace

PaneForm::PaneForm(QWidget& pane)
{
    auto* outer = new QVBoxLayout(&pane);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&pane);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(12, topInset, 12, 12);
    column_->setSpacing(12);
    scroll->setWidget(content);
    new ColumnFitter(*scroll);
    outer->addWidget(scroll);
}

QVBoxLayout* PaneForm::addSection(const QString& title, const QString& objectName)
{
    auto* box = new QGroupBox(title);
    box->setObjectName(objectName);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    column_->addWidget(box);
    return layout;
}

void PaneForm::finish()
{
    column_->addStretch();
}

QLabel* PaneForm::note(const QString& text, TextSize size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (size != TextSize::regular) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * (size == TextSize::caption ? 0.85 : 0.78));
        label->setFont(font);
    }
    setNoteTone(*label, false);
    return label;
}

void PaneForm::setNoteTone(QLabel& label, bool isAlert)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, isAlert ? QColor(0xd0, 0x21, 0x1b) : secondaryColour(palette));
    label.setPalette(palette);
    label.setProperty("alert", isAlert);
}

QLabel* PaneForm::addLabeledRow(QVBoxLayout& section, const QString& label, const QString& objectName)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    row->addStretch();
    auto* value = new QLabel;
    value->setObjectName(objectName);
    value->setTextFormat(Qt::PlainText);
    row->addWidget(value);
    section.addLayout(row);
    return value;
}

void PaneForm::showPicker(QComboBox& box, const std::vector<PickerItem>& items, const QString& selectedTag,
                          bool hasSelection)
{
    const QSignalBlocker blocker(box);
    bool same = box.count() == int(items.size());
    for (int i = 0; same && i < box.count(); ++i)
        same =
            box.itemText(i) == items[std::size_t(i)].title && box.itemData(i).toString() == items[std::size_t(i)].tag;
    if (!same) {
        box.clear();
        for (const PickerItem& item : items)
            box.addItem(item.title, item.tag);
    }
    box.setCurrentIndex(hasSelection ? box.findData(selectedTag) : -1);
}

void PaneForm::copyToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace vidmira::ui
