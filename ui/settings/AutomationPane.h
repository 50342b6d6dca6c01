#pragma once

#include "ui/settings/AutomationPaneModel.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vidmira {
struct SettingsContext;
}

namespace vidmira::ui {

// The Automation tab: the switches that gate automation, the AI screen watcher with a test
// against the current screen, and the MCP helper with its client configuration. Every
// control writes its owner's property at once and follows changes made elsewhere.
class AutomationPane : public QWidget {
    Q_OBJECT

public:
    explicit AutomationPane(SettingsContext& context, QWidget* parent = nullptr);

    AutomationPaneState state() const;
    // The text "Copy MCP Configuration" puts on the clipboard.
    QString mcpConfiguration() const;

private:
    void refresh();
    void buildWatcherSection(class PaneForm& form);
    void bindWatcher();

    SettingsContext& context_;

    QCheckBox* readAccess_ = nullptr;
    QCheckBox* control_ = nullptr;
    QCheckBox* activity_ = nullptr;

    QWidget* unavailable_ = nullptr;
    QLabel* unavailableReason_ = nullptr;
    QWidget* watcherControls_ = nullptr;
    QCheckBox* watcherEnabled_ = nullptr;
    QPlainTextEdit* condition_ = nullptr;
    QLineEdit* shortcutName_ = nullptr;
    QLineEdit* webhookURL_ = nullptr;
    QLabel* webhookNote_ = nullptr;
    QCheckBox* exposeToMCP_ = nullptr;
    QPushButton* test_ = nullptr;
    QLabel* watcherStatus_ = nullptr;

    QLabel* helperPath_ = nullptr;
};

} // namespace vidmira::ui
