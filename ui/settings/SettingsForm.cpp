#include "ui/settings/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace vidmira::ui {

SettingsForm::SettingsForm(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(12, 8, 12, 12);
    column_->addStretch(1);
    scroll->setWidget(content);
    viewport_ = scroll->viewport();
}

void SettingsForm::keepWheelForScrolling(QWidget* control)
{
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(this);
}

bool SettingsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched->isWidgetType() && !static_cast<QWidget*>(watched)->hasFocus()) {
        QCoreApplication::sendEvent(viewport_, event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QFormLayout* SettingsForm::addSection(const QString& title)
{
    auto* box = new QGroupBox(title);
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    // Before the closing stretch.
    column_->insertWidget(column_->count() - 1, box);
    return form;
}

void SettingsForm::scheduleRefresh()
{
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshScheduled_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void SettingsForm::setSectionVisible(QFormLayout* section, bool visible)
{
    if (QWidget* box = section->parentWidget())
        box->setVisible(visible);
}

QLabel* makeCaptionNote(QWidget* parent)
{
    auto* note = new QLabel(parent);
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = note->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    note->setFont(font);
    note->setForegroundRole(QPalette::PlaceholderText);
    return note;
}

void showNote(QLabel* note, const std::optional<QString>& text)
{
    if (text)
        note->setText(*text);
    note->setVisible(text.has_value());
}

QString pickerTag(const QComboBox* picker, int index) { return picker->itemData(index).toString(); }

void syncPicker(QComboBox* picker, const PickerItems& items, const std::optional<QString>& selection)
{
    const QSignalBlocker blocker(picker);
    bool same = picker->count() == qsizetype(items.size());
    auto* model = qobject_cast<QStandardItemModel*>(picker->model());
    for (int i = 0; same && i < picker->count(); ++i)
        same = picker->itemText(i) == items[std::size_t(i)].title && pickerTag(picker, i) == items[std::size_t(i)].tag
            && (!model || model->item(i)->isEnabled() == items[std::size_t(i)].enabled);
    if (!same) {
        picker->clear();
        for (const PickerItem& item : items) {
            picker->addItem(item.title, item.tag);
            if (model)
                model->item(picker->count() - 1)->setEnabled(item.enabled);
        }
    }
    int selected = -1;
    for (int i = 0; selection && i < picker->count() && selected < 0; ++i)
        if (pickerTag(picker, i) == *selection)
            selected = i;
    picker->setCurrentIndex(selected);
}

void syncToggle(QCheckBox* toggle, bool checked, bool enabled)
{
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(checked);
    toggle->setEnabled(enabled);
}

} // namespace vidmira::ui
