#pragma once

#include "ui/settings/AutomationPaneModel.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vidmira {
class LanguageModel;
struct SettingsContext;
} // namespace vidmira

namespace vidmira::ui {

// The Automation tab: the switches that gate automation, the AI screen watcher with a test
// against the current screen, and the MCP helper with its client configuration. Every
// control writes its owner's property at once and follows changes made elsewhere.
class AutomationPane : public QWidget {
    Q_OBJECT

public:
    explicit AutomationPane(SettingsContext& context, QWidget* parent = nullptr);
    ~AutomationPane() override;

    // The model whose availability the watcher section shows; the local model server's
    // unless one is set (the test bed, tests).
    void setLanguageModel(std::shared_ptr<LanguageModel> model);

    AutomationPaneState state() const;
    // The text "Copy MCP Configuration" puts on the clipboard.
    QString mcpConfiguration() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Asks the model afresh; a question asked while one is under way is asked again after it.
    void askModelAvailability();
    void modelAnswered(bool available, const QString& reason);
    void refresh();
    void buildWatcherSection(class PaneForm& form);
    void bindWatcher();

    SettingsContext& context_;
    std::shared_ptr<LanguageModel> model_;
    std::optional<ModelAvailabilityAnswer> availability_;
    bool asking_ = false;
    bool askAgain_ = false;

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

    QLabel* actionsValue_ = nullptr;
    QLabel* helperPath_ = nullptr;
};

} // namespace vidmira::ui
