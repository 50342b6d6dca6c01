#pragma once

#include "ui/settings/DiagnosticsPaneModel.h"

#include <QWidget>

class QVBoxLayout;

namespace vidmira {
struct SettingsContext;
}

namespace vidmira::ui {

// The Diagnostics tab: the capture engine's and the automation gates' state, and the copy
// of the metrics and the newest log lines for a problem report.
class DiagnosticsPane : public QWidget {
    Q_OBJECT

public:
    explicit DiagnosticsPane(SettingsContext& context, QWidget* parent = nullptr);

    DiagnosticsPaneState state() const;
    // The text "Copy Diagnostics" puts on the clipboard.
    QString diagnostics() const;

private:
    void refresh();

    SettingsContext& context_;
    QVBoxLayout* captureRows_ = nullptr;
    QVBoxLayout* automationRows_ = nullptr;
};

} // namespace vidmira::ui
