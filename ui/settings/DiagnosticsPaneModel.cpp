#include "ui/settings/DiagnosticsPaneModel.h"

#include "capture/CaptureModeText.h"

#include <algorithm>

namespace vidmira::ui {

namespace {

QString allowed(bool on)
{
    return on ? QStringLiteral("Allowed") : QStringLiteral("Blocked");
}

} // namespace

DiagnosticsPaneModel diagnosticsPaneModel(const DiagnosticsPaneState& state)
{
    DiagnosticsPaneModel model;
    model.capture = {
        {QStringLiteral("Video devices"), QString::number(state.videoDevices)},
        {QStringLiteral("Audio inputs"), QString::number(state.audioInputs)},
        {QStringLiteral("Recording"), state.isRecording ? QStringLiteral("Active") : QStringLiteral("Idle")},
        {QStringLiteral("Current source FPS"), formattedFPS(state.currentSourceFPS)},
    };
    if (state.actualCaptureModeText)
        model.capture.push_back({QStringLiteral("Actual signal"), *state.actualCaptureModeText});
    model.capture.push_back({QStringLiteral("Mode mismatch"),
                             state.captureModeMismatchDetected ? QStringLiteral("Yes") : QStringLiteral("No")});

    model.automation = {
        {QStringLiteral("Mirakey"), state.dongleStatus},
        {QStringLiteral("Read access"), allowed(state.readAccessEnabled)},
        {QStringLiteral("Control access"), allowed(state.controlEnabled)},
    };
    return model;
}

QString diagnosticsText(const QStringList& metrics, const QStringList& logLines, const QStringList& hidden)
{
    QString text = (metrics + logLines).join(u'\n');
    // Longest first, so that a hidden text that contains another is replaced whole.
    QStringList secrets;
    for (const QString& secret : hidden) {
        if (!secret.trimmed().isEmpty())
            secrets.append(secret);
    }
    std::sort(secrets.begin(), secrets.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : secrets)
        text.replace(secret, QStringLiteral("<hidden>"));
    return text;
}

} // namespace vidmira::ui
