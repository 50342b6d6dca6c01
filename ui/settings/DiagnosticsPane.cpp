#include "ui/settings/DiagnosticsPane.h"

#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "capture/DeviceObj.h"
#include "dongle/MirakeyController.h"
#include "ui/settings/MirakeyPaneModel.h"
#include "ui/settings/PaneForm.h"
#include "ui/settings/SettingsContext.h"
#include "ui/settings/WatcherBinding.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vidmira::ui {

namespace {

namespace text = diagnosticsPaneText;

void showRows(QVBoxLayout& layout, const std::vector<LabeledRow>& rows)
{
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* part = row->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        }
        delete item;
    }
    for (const LabeledRow& row : rows)
        PaneForm::addLabeledRow(layout, row.label, row.label)->setText(row.value);
}

} // namespace

DiagnosticsPane::DiagnosticsPane(SettingsContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    PaneForm form(*this);
    captureRows_ = form.addSection(QString::fromUtf8(text::captureSection), QStringLiteral("captureSection"));
    automationRows_ = form.addSection(QString::fromUtf8(text::automationSection), QStringLiteral("automationSection"));
    QVBoxLayout* actions = form.addSection(QString(), QStringLiteral("copySection"));
    auto* copy = new QPushButton(QString::fromUtf8(text::copyButton));
    copy->setObjectName(QStringLiteral("copyDiagnostics"));
    actions->addWidget(copy, 0, Qt::AlignLeft);
    connect(copy, &QPushButton::clicked, this, [this] { PaneForm::copyToClipboard(diagnostics()); });
    form.finish();

    DeviceObj& deviceObj = context_.deviceObj;
    connect(&deviceObj, &DeviceObj::devicesChanged, this, &DiagnosticsPane::refresh);
    connect(&deviceObj, &DeviceObj::audioInputDevicesChanged, this, &DiagnosticsPane::refresh);
    connect(&deviceObj, &DeviceObj::isRecordingChanged, this, &DiagnosticsPane::refresh);
    connect(&deviceObj, &DeviceObj::currentSourceFPSChanged, this, &DiagnosticsPane::refresh);
    connect(&deviceObj, &DeviceObj::actualCaptureModeTextChanged, this, &DiagnosticsPane::refresh);
    connect(&deviceObj, &DeviceObj::captureModeMismatchDetectedChanged, this, &DiagnosticsPane::refresh);
    connect(&context_.mirakey, &MirakeyController::isReadyChanged, this, &DiagnosticsPane::refresh);
    connect(&context_.mirakey, &MirakeyController::isActiveChanged, this, &DiagnosticsPane::refresh);
    connect(&context_.preferences, &AppPreferences::automationReadAccessEnabledChanged, this,
            &DiagnosticsPane::refresh);
    connect(&context_.preferences, &AppPreferences::automationControlEnabledChanged, this, &DiagnosticsPane::refresh);
    refresh();
}

DiagnosticsPaneState DiagnosticsPane::state() const
{
    const DeviceObj& deviceObj = context_.deviceObj;
    return {
        .videoDevices = qsizetype(deviceObj.devices().size()),
        .audioInputs = qsizetype(deviceObj.audioInputDevices().size()),
        .isRecording = deviceObj.isRecording(),
        .currentSourceFPS = deviceObj.currentSourceFPS(),
        .actualCaptureModeText = deviceObj.actualCaptureModeText(),
        .captureModeMismatchDetected = deviceObj.captureModeMismatchDetected(),
        .dongleStatus = dongleStatus(context_.mirakey.isReady(), context_.mirakey.isActive()),
        .readAccessEnabled = context_.preferences.automationReadAccessEnabled(),
        .controlEnabled = context_.preferences.automationControlEnabled(),
    };
}

QString DiagnosticsPane::diagnostics() const
{
    return diagnosticsText(Metrics::formattedMetrics(), Console::recentLogLines(100), watcherSecrets(context_));
}

void DiagnosticsPane::refresh()
{
    const DiagnosticsPaneModel model = diagnosticsPaneModel(state());
    showRows(*captureRows_, model.capture);
    showRows(*automationRows_, model.automation);
}

} // namespace vidmira::ui
