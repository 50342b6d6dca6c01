#include "ui/settings/CapturePane.h"

#include "foundation/AppPreferences.h"
#include "capture/DeviceObj.h"
#include "ui/settings/SettingsContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vidmira::ui {

namespace {

QLabel* valueLabel()
{
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CapturePane::CapturePane(SettingsContext& context, QWidget* parent)
    : SettingsForm(parent)
    , context_(context)
{
    DeviceObj& deviceObj = context.deviceObj;

    activeInput_ = addSection(QStringLiteral("Active Input"));
    activeInput_->addRow(QStringLiteral("Device"), device_ = valueLabel());
    activeInput_->addRow(QStringLiteral("Selected mode"), selectedMode_ = valueLabel());
    activeInput_->addRow(QStringLiteral("Actual signal"), actualSignal_ = valueLabel());
    activeInput_->addRow(mismatchNote_ = makeCaptionNote());
    refreshDevices_ = new QPushButton(QStringLiteral("Refresh Capture Devices"));
    activeInput_->addRow(refreshDevices_);
    connect(refreshDevices_, &QPushButton::clicked, this,
            [&deviceObj] { deviceObj.refreshVideoCaptureDevices(true, true); });

    QFormLayout* captureMode = addSection(QStringLiteral("Capture Mode"));
    captureMode->addRow(alwaysUseBest_ = new QCheckBox(QStringLiteral("Always use the best video source")));
    captureMode->addRow(bestModeNote_ = makeCaptionNote());
    captureMode->addRow(QStringLiteral("Device and mode"), modePicker_ = new QComboBox);
    QLabel* everyRate = makeCaptionNote();
    captureMode->addRow(everyRate);
    captureMode->addRow(showAllRates_ = new QCheckBox(QStringLiteral("Show every frame rate in the Input Source menu")));
    captureMode->addRow(rateMenuNote_ = makeCaptionNote());
    everyRate->setText(capturePaneView({}).everyRateNote);
    modePicker_->setObjectName(QStringLiteral("Device and mode"));
    keepWheelForScrolling(modePicker_);
    connect(alwaysUseBest_, &QCheckBox::toggled, this, [&deviceObj](bool on) { deviceObj.setAlwaysUseBestVideoMode(on); });
    connect(showAllRates_, &QCheckBox::toggled, this, [&deviceObj](bool on) { deviceObj.setShowAllVideoFrameRates(on); });
    connect(modePicker_, &QComboBox::activated, this, [this, &deviceObj](int index) {
        chooseCaptureMode(deviceObj, pickerTag(modePicker_, index));
        // A failed choice leaves the mode in use, which the picker shows again.
        scheduleRefresh();
    });

    QFormLayout* saved = addSection(QStringLiteral("Preferred Device Modes"));
    saved->addRow(noSavedModes_ = new QLabel(QStringLiteral("No saved device-specific modes.")));
    noSavedModes_->setForegroundRole(QPalette::PlaceholderText);
    auto* rows = new QWidget;
    savedModeRows_ = new QVBoxLayout(rows);
    savedModeRows_->setContentsMargins(0, 0, 0, 0);
    saved->addRow(rows);
    saved->addRow(clearAll_ = new QPushButton(QStringLiteral("Clear All Preferred Modes")));
    connect(clearAll_, &QPushButton::clicked, this,
            [&preferences = context.preferences] { preferences.setPreferredVideoModes({}); });

    color_ = addSection(QStringLiteral("Color Management"));
    color_->addRow(QStringLiteral("Capture color space"), colorPicker_ = new QComboBox);
    colorPicker_->setObjectName(QStringLiteral("Capture color space"));
    keepWheelForScrolling(colorPicker_);
    color_->addRow(QStringLiteral("Effective mode"), effectiveMode_ = valueLabel());
    color_->addRow(QStringLiteral("Signal metadata"), signalMetadata_ = valueLabel());
    color_->addRow(QStringLiteral("Delivered pixels"), deliveredPixels_ = valueLabel());
    color_->addRow(hdrNote_ = makeCaptionNote());
    color_->addRow(noMetadataNote_ = makeCaptionNote());
    connect(colorPicker_, &QComboBox::activated, this, [this, &deviceObj](int index) {
        if (const auto mode = videoColorModeFromRawValue(pickerTag(colorPicker_, index)))
            deviceObj.setVideoColorMode(*mode);
    });

    QFormLayout* rendering = addSection(QStringLiteral("Rendering"));
    rendering->addRow(enhancedUpscaling_ = new QCheckBox(QStringLiteral("Enhanced upscaling")));
    rendering->addRow(QStringLiteral("Image sharpening"), sharpening_ = new QComboBox);
    sharpening_->setObjectName(QStringLiteral("Image sharpening"));
    keepWheelForScrolling(sharpening_);
    rendering->addRow(metricsOverlay_ = new QCheckBox(QStringLiteral("Metrics overlay")));
    rendering->addRow(debugLogOverlay_ = new QCheckBox(QStringLiteral("Debug log overlay")));
    QLabel* overlayNote = makeCaptionNote();
    overlayNote->setText(QStringLiteral("The debug log overlay shows recent diagnostic log lines on the video. It can "
                                        "also be toggled with Alt+D."));
    rendering->addRow(overlayNote);
    connect(enhancedUpscaling_, &QCheckBox::toggled, this, [&deviceObj](bool on) { deviceObj.setMetalFXEnabled(on); });
    connect(sharpening_, &QComboBox::activated, this,
            [this, &deviceObj](int index) { deviceObj.setSharpeningStrength(pickerTag(sharpening_, index).toInt()); });
    connect(metricsOverlay_, &QCheckBox::toggled, this,
            [&deviceObj](bool on) { deviceObj.setMetricsOverlayEnabled(on); });
    connect(debugLogOverlay_, &QCheckBox::toggled, this,
            [&deviceObj](bool on) { deviceObj.setConsoleOverlayEnabled(on); });

    for (auto signal : {&DeviceObj::devicesChanged, &DeviceObj::devicesDictionaryChanged,
                        &DeviceObj::activeDeviceChanged, &DeviceObj::activeFormatChanged,
                        &DeviceObj::activeFrameRateChanged, &DeviceObj::videoColorModeChanged,
                        &DeviceObj::effectiveVideoColorModeChanged, &DeviceObj::supportedVideoColorModesChanged,
                        &DeviceObj::currentVideoColorMetadataChanged, &DeviceObj::showAllVideoFrameRatesChanged,
                        &DeviceObj::alwaysUseBestVideoModeChanged, &DeviceObj::isRecordingChanged,
                        &DeviceObj::actualCaptureModeTextChanged, &DeviceObj::captureModeMismatchDetectedChanged,
                        &DeviceObj::sharpeningStrengthChanged, &DeviceObj::metalFXEnabledChanged,
                        &DeviceObj::metricsOverlayEnabledChanged, &DeviceObj::consoleOverlayEnabledChanged})
        refreshOn(&deviceObj, signal);
    refreshOn(&context.preferences, &AppPreferences::preferredVideoModesChanged);
    refresh();
}

void CapturePane::refresh()
{
    const CapturePaneView view = capturePaneView(readCapturePaneState(context_.deviceObj, context_.preferences));

    device_->setText(view.device);
    selectedMode_->setText(view.selectedMode.value_or(QString()));
    activeInput_->setRowVisible(selectedMode_, view.selectedMode.has_value());
    actualSignal_->setText(view.actualSignal.value_or(QString()));
    activeInput_->setRowVisible(actualSignal_, view.actualSignal.has_value());
    showNote(mismatchNote_, view.mismatchNote);
    refreshDevices_->setEnabled(view.refreshDevicesEnabled);

    syncToggle(alwaysUseBest_, view.alwaysUseBestVideoMode);
    bestModeNote_->setText(view.bestModeNote);
    syncPicker(modePicker_, view.modeItems, view.modeSelection);
    modePicker_->setEnabled(view.modePickerEnabled);
    syncToggle(showAllRates_, view.showAllVideoFrameRates, view.showAllVideoFrameRatesEnabled);
    rateMenuNote_->setText(view.frameRateMenuNote);

    noSavedModes_->setVisible(view.noSavedModes.has_value());
    refreshSavedModes(view.savedModes);
    clearAll_->setVisible(view.clearAllVisible);

    syncPicker(colorPicker_, view.colorItems, view.colorSelection);
    colorPicker_->setEnabled(view.colorPickerEnabled);
    effectiveMode_->setText(view.effectiveMode);
    signalMetadata_->setText(view.signalMetadata.value_or(QString()));
    color_->setRowVisible(signalMetadata_, view.signalMetadata.has_value());
    deliveredPixels_->setText(view.deliveredPixels.value_or(QString()));
    color_->setRowVisible(deliveredPixels_, view.deliveredPixels.has_value());
    showNote(hdrNote_, view.hdrNote);
    showNote(noMetadataNote_, view.noMetadataNote);

    syncToggle(enhancedUpscaling_, view.enhancedUpscaling);
    syncPicker(sharpening_, sharpeningItems(), QString::number(view.sharpeningStrength));
    syncToggle(metricsOverlay_, view.metricsOverlay);
    syncToggle(debugLogOverlay_, view.debugLogOverlay);
}

void CapturePane::refreshSavedModes(const std::vector<SavedModeRow>& rows)
{
    if (rows == shownSavedModes_)
        return;
    shownSavedModes_ = rows;
    while (QLayoutItem* item = savedModeRows_->takeAt(0)) {
        // Refreshes run after the click that changed the list has returned, so the old
        // buttons can go at once.
        delete item->widget();
        delete item;
    }
    for (const SavedModeRow& row : rows) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 2, 0, 2);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(new QLabel(row.deviceName));
        QLabel* subtitle = makeCaptionNote();
        subtitle->setWordWrap(false);
        subtitle->setText(row.subtitle);
        text->addWidget(subtitle);
        layout->addLayout(text);
        layout->addStretch(1);
        auto* apply = new QPushButton(QStringLiteral("Apply"));
        apply->setObjectName(QStringLiteral("apply:") + row.deviceID);
        apply->setEnabled(row.applyEnabled);
        auto* clear = new QPushButton(QStringLiteral("Clear"));
        clear->setObjectName(QStringLiteral("clear:") + row.deviceID);
        layout->addWidget(apply);
        layout->addWidget(clear);
        connect(apply, &QPushButton::clicked, this,
                [&deviceObj = context_.deviceObj, id = row.deviceID] { deviceObj.applyPreferredVideoMode(id); });
        connect(clear, &QPushButton::clicked, this, [&preferences = context_.preferences, id = row.deviceID] {
            preferences.clearPreferredVideoMode(id);
        });
        savedModeRows_->addWidget(line);
    }
}

} // namespace vidmira::ui
