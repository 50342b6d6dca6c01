#include "ui/settings/MirakeyPane.h"

#include "foundation/AppPreferences.h"
#include "dongle/FirmwareFlasher.h"
#include "dongle/MirakeyController.h"
#include "ui/settings/PaneForm.h"
#include "ui/settings/SettingsContext.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace vidmira::ui {

namespace {

namespace text = mirakeyPaneText;

QString utf8(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QWidget* pickerRow(const char* label, QComboBox*& picker, const QString& objectName)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(utf8(label)));
    picker = new QComboBox;
    picker->setObjectName(objectName);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addStretch();
    layout->addWidget(picker);
    return row;
}

} // namespace

MirakeyPane::MirakeyPane(SettingsContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    PaneForm form(*this);

    QVBoxLayout* connection = form.addSection(utf8(text::connectionSection), QStringLiteral("connectionSection"));
    status_ = PaneForm::addLabeledRow(*connection, utf8(text::statusLabel), QStringLiteral("dongleStatus"));
    scanningNote_ = PaneForm::note(utf8(text::scanning), PaneForm::TextSize::regular);
    scanningNote_->setObjectName(QStringLiteral("scanningNote"));
    connection->addWidget(scanningNote_);
    deviceRow_ = pickerRow(text::deviceLabel, devicePicker_, QStringLiteral("devicePicker"));
    connection->addWidget(deviceRow_);
    connect(devicePicker_, &QComboBox::activated, this,
            [this](int index) { chooseDongle(devicePicker_->itemData(index).toString(), *this); });

    QVBoxLayout* names = form.addSection(utf8(text::friendlyNamesSection), QStringLiteral("friendlyNamesSection"));
    discoveryHint_ = PaneForm::note(utf8(text::discoveryHint), PaneForm::TextSize::regular);
    discoveryHint_->setObjectName(QStringLiteral("discoveryHint"));
    names->addWidget(discoveryHint_);
    nameRowsLayout_ = new QVBoxLayout;
    nameRowsLayout_->setSpacing(10);
    names->addLayout(nameRowsLayout_);
    auto* namesNote = PaneForm::note(utf8(text::friendlyNamesNote), PaneForm::TextSize::caption);
    namesNote->setObjectName(QStringLiteral("friendlyNamesNote"));
    names->addWidget(namesNote);

    QVBoxLayout* remote = form.addSection(utf8(text::remoteInputSection), QStringLiteral("remoteInputSection"));
    remote->addWidget(PaneForm::note(utf8(text::remoteInputNote), PaneForm::TextSize::regular));
    release_ = new QPushButton(utf8(text::releaseButton));
    release_->setObjectName(QStringLiteral("releaseButton"));
    remote->addWidget(release_, 0, Qt::AlignLeft);
    connect(release_, &QPushButton::clicked, this, [this] { releaseAllInputs(); });

    QVBoxLayout* firmware = form.addSection(utf8(text::firmwareSection), QStringLiteral("firmwareSection"));
    firmware->addWidget(PaneForm::note(utf8(text::firmwareNote), PaneForm::TextSize::caption));
    noPicoNote_ = PaneForm::note(utf8(text::noPico), PaneForm::TextSize::regular);
    noPicoNote_->setObjectName(QStringLiteral("noPicoNote"));
    firmware->addWidget(noPicoNote_);
    firmwareRow_ = pickerRow(text::deviceLabel, firmwarePicker_, QStringLiteral("firmwarePicker"));
    firmware->addWidget(firmwareRow_);
    connect(firmwarePicker_, &QComboBox::activated, this, [this](int index) {
        context_.selectedFirmwareVolumeID = firmwarePicker_->itemData(index).toString();
        refresh();
    });
    flashRow_ = new QWidget;
    auto* flashLayout = new QHBoxLayout(flashRow_);
    flashLayout->setContentsMargins(0, 0, 0, 0);
    flashButton_ = new QPushButton(utf8(text::flashButton));
    flashButton_->setObjectName(QStringLiteral("flashButton"));
    flashLayout->addWidget(flashButton_);
    spinner_ = new QProgressBar;
    spinner_->setObjectName(QStringLiteral("flashSpinner"));
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(64, 12);
    flashLayout->addWidget(spinner_);
    flashLayout->addStretch();
    firmware->addWidget(flashRow_);
    connect(flashButton_, &QPushButton::clicked, this, [this] { flashSelectedVolume(state(), *this); });
    flasherStatus_ = PaneForm::note(QString(), PaneForm::TextSize::caption);
    flasherStatus_->setObjectName(QStringLiteral("flasherStatus"));
    firmware->addWidget(flasherStatus_);
    firmware->addWidget(PaneForm::note(utf8(text::afterFlashNote), PaneForm::TextSize::caption2));
    form.finish();

    MirakeyController& mirakey = context_.mirakey;
    for (auto signal : {&MirakeyController::donglesChanged, &MirakeyController::selectedDongleIDChanged,
                        &MirakeyController::isActiveChanged, &MirakeyController::isReadyChanged})
        connect(&mirakey, signal, this, &MirakeyPane::refresh);
    connect(&context_.preferences, &AppPreferences::mirakeyFriendlyNamesChanged, this, &MirakeyPane::refresh);
    connect(&context_.firmwareFlasher, &FirmwareFlasher::volumesChanged, this, [this] {
        reconcileFirmwareSelection();
        refresh();
    });
    connect(&context_.firmwareFlasher, &FirmwareFlasher::statusChanged, this, &MirakeyPane::refresh);

    reconcileFirmwareSelection();
    refresh();
}

MirakeyPane::~MirakeyPane() = default;

MirakeyPaneState MirakeyPane::state() const
{
    const MirakeyController& mirakey = context_.mirakey;
    const FirmwareFlasher& flasher = context_.firmwareFlasher;
    MirakeyPaneState state;
    state.dongles = mirakey.dongles();
    const AppPreferences& preferences = context_.preferences;
    state.friendlyName = [&preferences](const QUuid& id) { return preferences.mirakeyFriendlyName(id); };
    state.isActive = mirakey.isActive();
    state.isReady = mirakey.isReady();
    state.selectedDongleID = mirakey.selectedDongleID();
    state.volumes = flasher.volumes();
    state.flasherStatus = flasher.status();
    state.flasherStatusIsError = flasher.statusIsError();
    state.isFlashing = flasher.isFlashing();
    state.selectedFirmwareVolumeID = context_.selectedFirmwareVolumeID;
    return state;
}

void MirakeyPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reconcileFirmwareSelection();
    refresh();
}

void MirakeyPane::reconcileFirmwareSelection()
{
    context_.selectedFirmwareVolumeID =
        reconciledFirmwareVolumeSelection(context_.selectedFirmwareVolumeID, context_.firmwareFlasher.volumes());
}

void MirakeyPane::refresh()
{
    const MirakeyPaneModel model = mirakeyPaneModel(state());

    status_->setText(model.status);
    scanningNote_->setVisible(model.showsScanningNote);
    deviceRow_->setVisible(!model.devicePicker.empty());
    PaneForm::showPicker(*devicePicker_, model.devicePicker, model.deviceSelection);

    discoveryHint_->setVisible(model.showsDiscoveryHint);
    showNameRows(model.nameRows);

    release_->setEnabled(model.releaseEnabled);

    noPicoNote_->setVisible(model.showsNoPicoNote);
    firmwareRow_->setVisible(!model.firmwarePicker.empty());
    flashRow_->setVisible(!model.firmwarePicker.empty());
    PaneForm::showPicker(*firmwarePicker_, model.firmwarePicker, model.firmwareSelection.value_or(QString()),
                         model.firmwareSelection.has_value());
    flashButton_->setEnabled(model.flashEnabled);
    spinner_->setVisible(model.showsFlashSpinner);
    flasherStatus_->setVisible(model.flasherStatus.has_value());
    if (model.flasherStatus) {
        flasherStatus_->setText(model.flasherStatus->text);
        PaneForm::setNoteTone(*flasherStatus_, model.flasherStatus->isAlert);
    }
}

MirakeyPane::NameRow& MirakeyPane::nameRow(const QUuid& id)
{
    if (const auto found = nameRows_.find(id); found != nameRows_.end())
        return found->second;
    NameRow row;
    row.widget = new QWidget;
    row.widget->setObjectName(QStringLiteral("nameRow ") + id.toString(QUuid::WithoutBraces).toUpper());
    auto* column = new QVBoxLayout(row.widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    auto* label = PaneForm::note(utf8(text::nameLabel), PaneForm::TextSize::regular);
    label->setWordWrap(false);
    line->addWidget(label);
    row.field = new QLineEdit;
    row.field->setObjectName(QStringLiteral("friendlyNameField"));
    row.field->setAccessibleName(utf8(text::nameFieldTitle));
    row.field->setPlaceholderText(utf8(text::namePlaceholder));
    line->addWidget(row.field, 1);
    row.clear = new QPushButton(utf8(text::clearButton));
    row.clear->setObjectName(QStringLiteral("clearFriendlyName"));
    row.clear->setFlat(true);
    line->addWidget(row.clear);
    column->addLayout(line);
    row.advertised = PaneForm::note(QString(), PaneForm::TextSize::caption);
    row.advertised->setObjectName(QStringLiteral("advertisedName"));
    column->addWidget(row.advertised);

    connect(row.field, &QLineEdit::textEdited, this, [this, id](const QString& name) {
        setEditing(id, true);
        setFriendlyName(name, id);
    });
    connect(row.field, &QLineEdit::editingFinished, this, [this, id] {
        setEditing(id, false);
        refresh();
    });
    connect(row.clear, &QPushButton::clicked, this, [this, id] {
        setEditing(id, false);
        setFriendlyName(QString(), id);
    });
    return nameRows_.emplace(id, row).first->second;
}

void MirakeyPane::setEditing(const QUuid& id, bool editing)
{
    if (const auto found = nameRows_.find(id); found != nameRows_.end())
        found->second.editing = editing;
}

void MirakeyPane::showNameRows(const std::vector<FriendlyNameRow>& rows)
{
    for (auto it = nameRows_.begin(); it != nameRows_.end();) {
        const bool listed =
            std::any_of(rows.begin(), rows.end(), [&it](const auto& row) { return row.id == it->first; });
        if (listed) {
            ++it;
            continue;
        }
        delete it->second.widget;
        it = nameRows_.erase(it);
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const FriendlyNameRow& model = rows[index];
        NameRow& row = nameRow(model.id);
        // Moving a row keeps its widgets, so a field being typed in keeps the focus when
        // the new name sorts it elsewhere.
        if (nameRowsLayout_->indexOf(row.widget) != int(index)) {
            nameRowsLayout_->removeWidget(row.widget);
            nameRowsLayout_->insertWidget(int(index), row.widget);
        }
        if (!row.editing && row.field->text() != model.name) {
            const QSignalBlocker blocker(row.field);
            row.field->setText(model.name);
        }
        row.clear->setVisible(model.showsClear);
        row.advertised->setText(model.advertisedAs);
    }
}

void MirakeyPane::connectTo(const QUuid& id)
{
    context_.mirakey.connectTo(id);
}

void MirakeyPane::disconnect()
{
    context_.mirakey.disconnect();
}

void MirakeyPane::releaseAllInputs()
{
    context_.mirakey.releaseAllInputs();
}

void MirakeyPane::setFriendlyName(const QString& name, const QUuid& id)
{
    context_.preferences.setMirakeyFriendlyName(name, id);
}

void MirakeyPane::flash(const FirmwareVolume& volume)
{
    context_.firmwareFlasher.flash(volume);
}

} // namespace vidmira::ui
