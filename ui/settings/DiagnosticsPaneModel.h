#pragma once

#include "ui/settings/PaneModelTypes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vidmira::ui {

// The published state the Diagnostics pane is a function of.
struct DiagnosticsPaneState {
    qsizetype videoDevices = 0;
    qsizetype audioInputs = 0;
    bool isRecording = false;
    double currentSourceFPS = 0;
    std::optional<QString> actualCaptureModeText;
    bool captureModeMismatchDetected = false;
    QString dongleStatus;
    bool readAccessEnabled = false;
    bool controlEnabled = false;
};

struct DiagnosticsPaneModel {
    std::vector<LabeledRow> capture;
    std::vector<LabeledRow> automation;
};

namespace diagnosticsPaneText {
inline constexpr const char* captureSection = "Capture";
inline constexpr const char* automationSection = "Automation";
inline constexpr const char* copyButton = "Copy Diagnostics";
} // namespace diagnosticsPaneText

DiagnosticsPaneModel diagnosticsPaneModel(const DiagnosticsPaneState& state);

// The metrics lines, then the log lines, one line feed between lines and none after the
// last. Every occurrence of a hidden text (the watcher's webhook URL, which may carry a
// secret) is replaced, so that a copied report never holds it.
QString diagnosticsText(const QStringList& metrics, const QStringList& logLines, const QStringList& hidden = {});

} // namespace vidmira::ui
