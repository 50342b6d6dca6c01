#include "ui/settings/AutomationPane.h"

#include "foundation/AppPreferences.h"
#include "automation/McpHelperPath.h"
#include "automation/llm/LocalLLMService.h"
#include "platform/coro/MainTask.h"
#include "ui/settings/McpConfiguration.h"
#include "ui/settings/PaneForm.h"
#include "ui/settings/SettingsContext.h"
#include "ui/settings/WatcherBinding.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace vidmira::ui {

namespace {

namespace text = automationPaneText;

QString utf8(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QCheckBox* addSwitch(QVBoxLayout& section, const char* title, const QString& objectName)
{
    auto* box = new QCheckBox(utf8(title));
    box->setObjectName(objectName);
    section.addWidget(box);
    return box;
}

void showChecked(QCheckBox& box, bool checked)
{
    const QSignalBlocker blocker(box);
    box.setChecked(checked);
}

void showText(QLineEdit& field, const QString& value)
{
    if (field.text() == value)
        return;
    const QSignalBlocker blocker(field);
    field.setText(value);
}

QLineEdit* addField(QVBoxLayout& section, const char* title, const char* placeholder, const QString& objectName)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(utf8(title)));
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setAccessibleName(utf8(title));
    field->setPlaceholderText(utf8(placeholder));
    row->addWidget(field, 1);
    section.addLayout(row);
    return field;
}

// The condition field grows with its text from 4 to 12 lines, and never below 92 points.
void fitConditionHeight(QPlainTextEdit& field)
{
    constexpr int minimumLines = 4;
    constexpr int maximumLines = 12;
    constexpr int minimumHeight = 92;
    // The plain-text layout measures its document in lines.
    const int lines =
        std::clamp(int(field.document()->documentLayout()->documentSize().height()), minimumLines, maximumLines);
    const QMargins margins = field.contentsMargins();
    const int frame =
        2 * field.frameWidth() + margins.top() + margins.bottom() + int(2 * field.document()->documentMargin());
    field.setFixedHeight(std::max(minimumHeight, lines * field.fontMetrics().lineSpacing() + frame));
}

platform::MainTask<> askModel(std::shared_ptr<LanguageModel> model,
                              std::function<void(const LanguageModel::Availability&)> answered)
{
    auto asking = model->availability();
    const LanguageModel::Availability availability = co_await std::move(asking);
    answered(availability);
}

} // namespace

AutomationPane::AutomationPane(SettingsContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    PaneForm form(*this);

    QVBoxLayout* access = form.addSection(utf8(text::accessSection), QStringLiteral("accessSection"));
    readAccess_ = addSwitch(*access, text::readAccessSwitch, QStringLiteral("readAccessSwitch"));
    control_ = addSwitch(*access, text::controlSwitch, QStringLiteral("controlSwitch"));
    activity_ = addSwitch(*access, text::activitySwitch, QStringLiteral("activitySwitch"));
    access->addWidget(PaneForm::note(utf8(text::accessNote), PaneForm::TextSize::caption));
    AppPreferences& preferences = context_.preferences;
    connect(readAccess_, &QCheckBox::toggled, &preferences, &AppPreferences::setAutomationReadAccessEnabled);
    connect(control_, &QCheckBox::toggled, &preferences, &AppPreferences::setAutomationControlEnabled);
    connect(activity_, &QCheckBox::toggled, &preferences, &AppPreferences::setAutomationShowsActivity);
    connect(&preferences, &AppPreferences::automationReadAccessEnabledChanged, this, &AutomationPane::refresh);
    connect(&preferences, &AppPreferences::automationControlEnabledChanged, this, &AutomationPane::refresh);
    connect(&preferences, &AppPreferences::automationShowsActivityChanged, this, &AutomationPane::refresh);

    buildWatcherSection(form);

    QVBoxLayout* integrations = form.addSection(utf8(text::integrationsSection), QStringLiteral("integrationsSection"));
    actionsValue_ = PaneForm::addLabeledRow(*integrations, utf8(text::actionsLabel), QStringLiteral("actionsValue"));
    PaneForm::addLabeledRow(*integrations, utf8(text::helperLabel), QStringLiteral("helperValue"))
        ->setText(utf8(text::helperValue));
    helperPath_ = PaneForm::note(QString(), PaneForm::TextSize::caption);
    helperPath_->setObjectName(QStringLiteral("helperPath"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(helperPath_->font().pointSizeF());
    helperPath_->setFont(mono);
    helperPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    integrations->addWidget(helperPath_);
    auto* copy = new QPushButton(utf8(text::copyButton));
    copy->setObjectName(QStringLiteral("copyMcpConfiguration"));
    integrations->addWidget(copy, 0, Qt::AlignLeft);
    connect(copy, &QPushButton::clicked, this, [this] { PaneForm::copyToClipboard(mcpConfiguration()); });
    integrations->addWidget(PaneForm::note(utf8(text::integrationsNote), PaneForm::TextSize::caption));
    form.finish();

    bindWatcher();
    refresh();
}

AutomationPane::~AutomationPane() = default;

void AutomationPane::setLanguageModel(std::shared_ptr<LanguageModel> model)
{
    model_ = std::move(model);
    availability_.reset();
    refresh();
    if (isVisible())
        askModelAvailability();
}

void AutomationPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    askModelAvailability();
}

void AutomationPane::askModelAvailability()
{
    if (asking_) {
        askAgain_ = true;
        return;
    }
    if (!model_)
        model_ = std::make_shared<LocalLLMService>();
    asking_ = true;
    QPointer<AutomationPane> pane(this);
    auto asking = askModel(model_, [pane](const LanguageModel::Availability& availability) {
        if (pane)
            pane->modelAnswered(availability.available, availability.reason);
    });
    (void)asking;
}

void AutomationPane::modelAnswered(bool available, const QString& reason)
{
    asking_ = false;
    // An answer overtaken by a newer question (another model, a changed status) is not shown.
    if (std::exchange(askAgain_, false)) {
        askModelAvailability();
        return;
    }
    availability_ = ModelAvailabilityAnswer{available, reason};
    refresh();
}

void AutomationPane::buildWatcherSection(PaneForm& form)
{
    QVBoxLayout* section = form.addSection(utf8(text::watcherSection), QStringLiteral("watcherSection"));

    unavailable_ = new QWidget;
    unavailable_->setObjectName(QStringLiteral("modelUnavailable"));
    auto* unavailable = new QVBoxLayout(unavailable_);
    unavailable->setContentsMargins(0, 0, 0, 0);
    PaneForm::addLabeledRow(*unavailable, utf8(text::modelLabel), QStringLiteral("modelValue"))
        ->setText(utf8(text::modelUnavailable));
    unavailableReason_ = PaneForm::note(QString(), PaneForm::TextSize::caption);
    unavailableReason_->setObjectName(QStringLiteral("unavailableReason"));
    unavailable->addWidget(unavailableReason_);
    section->addWidget(unavailable_);

    watcherControls_ = new QWidget;
    watcherControls_->setObjectName(QStringLiteral("watcherControls"));
    auto* controls = new QVBoxLayout(watcherControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    watcherEnabled_ = addSwitch(*controls, text::watcherSwitch, QStringLiteral("watcherSwitch"));
    controls->addWidget(new QLabel(utf8(text::conditionTitle)));
    condition_ = new QPlainTextEdit;
    condition_->setObjectName(QStringLiteral("conditionField"));
    condition_->setAccessibleName(utf8(text::conditionTitle));
    condition_->setPlaceholderText(utf8(text::conditionPlaceholder));
    condition_->setTabChangesFocus(true);
    controls->addWidget(condition_);
    controls->addWidget(PaneForm::note(utf8(text::conditionNote), PaneForm::TextSize::caption));
    shortcutName_ =
        addField(*controls, text::shortcutTitle, text::optionalPlaceholder, QStringLiteral("shortcutField"));
    webhookURL_ = addField(*controls, text::webhookTitle, text::webhookPlaceholder, QStringLiteral("webhookField"));
    webhookNote_ = PaneForm::note(QString(), PaneForm::TextSize::caption);
    webhookNote_->setObjectName(QStringLiteral("webhookNote"));
    controls->addWidget(webhookNote_);
    exposeToMCP_ = addSwitch(*controls, text::exposeSwitch, QStringLiteral("exposeSwitch"));
    test_ = new QPushButton(utf8(text::testButton));
    test_->setObjectName(QStringLiteral("testButton"));
    controls->addWidget(test_, 0, Qt::AlignLeft);
    watcherStatus_ = PaneForm::note(QString(), PaneForm::TextSize::caption);
    watcherStatus_->setObjectName(QStringLiteral("watcherStatus"));
    watcherStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    controls->addWidget(watcherStatus_);
    section->addWidget(watcherControls_);

    connect(condition_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitConditionHeight(*condition_); });
    fitConditionHeight(*condition_);
}

AutomationPaneState AutomationPane::state() const
{
    const AppPreferences& preferences = context_.preferences;
    AutomationPaneState state;
    state.readAccessEnabled = preferences.automationReadAccessEnabled();
    state.controlEnabled = preferences.automationControlEnabled();
    state.showsActivity = preferences.automationShowsActivity();
    state.model = availability_;
    state.watcher = watcherSettings(context_);
    state.desktopActionsOffered = context_.desktopActionsOffered && context_.desktopActionsOffered();
    state.helperPath = mcpHelperPath();
    return state;
}

QString AutomationPane::mcpConfiguration() const
{
    return mcpConfigurationText(mcpHelperPath());
}

void AutomationPane::bindWatcher()
{
    connect(watcherEnabled_, &QCheckBox::toggled, this, [this](bool on) { setWatcherEnabled(context_, on); });
    connect(condition_, &QPlainTextEdit::textChanged, this,
            [this] { setWatcherCondition(context_, condition_->toPlainText()); });
    connect(shortcutName_, &QLineEdit::textEdited, this,
            [this](const QString& name) { setWatcherShortcutName(context_, name); });
    connect(webhookURL_, &QLineEdit::textEdited, this, [this](const QString& url) {
        setWatcherWebhookURL(context_, url);
        // The note's tone follows the address while it is typed.
        refresh();
    });
    connect(exposeToMCP_, &QCheckBox::toggled, this, [this](bool on) { setWatcherExposeToMCP(context_, on); });
    connect(test_, &QPushButton::clicked, this, [this] {
        testWatcherCondition(context_);
        askModelAvailability();
    });
    // A new status may come from the model's coming or going, so the model is asked again.
    observeWatcher(
        context_, this, [this] { refresh(); }, [this] { askModelAvailability(); });
}

void AutomationPane::refresh()
{
    const AutomationPaneModel model = automationPaneModel(state());
    showChecked(*readAccess_, model.readAccessEnabled);
    showChecked(*control_, model.controlEnabled);
    showChecked(*activity_, model.showsActivity);

    unavailable_->setVisible(model.unavailableReason.has_value());
    unavailableReason_->setText(model.unavailableReason.value_or(QString()));
    watcherControls_->setVisible(model.showsWatcherControls);
    showChecked(*watcherEnabled_, model.watcher.enabled);
    if (condition_->toPlainText() != model.watcher.condition) {
        const QSignalBlocker blocker(condition_);
        condition_->setPlainText(model.watcher.condition);
    }
    showText(*shortcutName_, model.watcher.shortcutName);
    showText(*webhookURL_, model.watcher.webhookURL);
    webhookNote_->setText(model.webhookNote.text);
    PaneForm::setNoteTone(*webhookNote_, model.webhookNote.isAlert);
    showChecked(*exposeToMCP_, model.watcher.exposeToMCP);
    watcherStatus_->setVisible(model.watcherStatus.has_value());
    watcherStatus_->setText(model.watcherStatus.value_or(QString()));

    actionsValue_->setText(model.desktopActionsValue);
    helperPath_->setText(model.helperPath);
}

} // namespace vidmira::ui
