#include "ui/settings/SettingsWindow.h"

#include "automation/PendingTriggers.h"
#include "automation/watcher/AutomationWatcher.h"
#include "dongle/MirakeyController.h"
#include "platform/audio/simulated/SimulatedAudioSystem.h"
#include "platform/bluetooth/simulated/SimulatedBluetoothCentral.h"
#include "tests/fakes/FakeAutomationCaptureEngine.h"
#include "tests/fakes/FakeLanguageModel.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/fakes/RecordingUrlOpener.h"
#include "tests/support/CaptureScenario.h"
#include "ui/settings/AudioPane.h"
#include "ui/settings/CapturePane.h"
#include "ui/settings/EffectsPane.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace vidmira::ui {
namespace {

template <typename Widget>
Widget* withText(QWidget& root, const QString& text)
{
    for (Widget* widget : root.findChildren<Widget*>())
        if (widget->text() == text)
            return widget;
    return nullptr;
}

QStringList itemTitles(const QComboBox* picker)
{
    QStringList titles;
    for (int i = 0; i < picker->count(); ++i)
        titles << picker->itemText(i);
    return titles;
}

class SettingsWindowTest : public testing::CaptureScenario {
protected:
    void SetUp() override
    {
        CaptureScenario::SetUp();
        system->addDevice(spec("sim-1", "Test Capture", usualFormats()));
        audio->setDevices({platform::simulated::SimulatedAudioSystem::input(4, "usb-capture", "USB Capture Audio"),
                           platform::simulated::SimulatedAudioSystem::input(5, "desk-mic", "Desk Mic", 1)});
        controller = std::make_unique<DeviceObj>(system, AppPreferences::shared());
        controller->setAudioSystem(audio);
        controller->initializeDevices(true);
        settle();
        mirakey = std::make_unique<MirakeyController>(central, nullptr, AppPreferences::shared());
        watcher = std::make_unique<AutomationWatcher>(AutomationWatcher::Parts{
            std::make_shared<tests::FakeLanguageModel>(), std::make_shared<tests::FakeAutomationCaptureEngine>(),
            std::make_shared<tests::RecordingUrlOpener>(), &AppPreferences::shared().defaults(), &triggers});
        presenter = std::make_unique<SettingsWindowPresenter>([this] {
            ++windowsMade;
            return std::make_unique<SettingsWindow>(*controller, *mirakey, AppPreferences::shared(), watcher.get(),
                                                    mounts);
        });
        presenter->show();
        settle();
    }
    void TearDown() override
    {
        presenter.reset();
        watcher.reset();
        mirakey.reset();
        CaptureScenario::TearDown();
    }

    // Settles the controllers, then lets the widgets show what they were given.
    void settleUi()
    {
        settle();
        QCoreApplication::processEvents();
        settle();
    }

    SettingsWindow& window() { return *presenter->window(); }
    template <typename Pane>
    Pane& pane()
    {
        for (int i = 0; i < window().tabs()->count(); ++i)
            if (auto* found = qobject_cast<Pane*>(window().tabs()->widget(i))) {
                window().tabs()->setCurrentIndex(i);
                return *found;
            }
        throw std::runtime_error("no such pane");
    }

    std::shared_ptr<platform::simulated::SimulatedAudioSystem> audio =
        std::make_shared<platform::simulated::SimulatedAudioSystem>();
    std::shared_ptr<platform::simulated::SimulatedBluetoothCentral> central =
        std::make_shared<platform::simulated::SimulatedBluetoothCentral>();
    std::shared_ptr<testing::FakeMountTable> mounts = std::make_shared<testing::FakeMountTable>();
    std::unique_ptr<MirakeyController> mirakey;
    PendingTriggers triggers;
    std::unique_ptr<AutomationWatcher> watcher;
    std::unique_ptr<SettingsWindowPresenter> presenter;
    int windowsMade = 0;
};

TEST_F(SettingsWindowTest, SixTabsInOrderInAFixedWindow)
{
    QTabWidget* tabs = window().tabs();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) {
        titles << tabs->tabText(i);
        EXPECT_FALSE(tabs->tabIcon(i).isNull()) << tabs->tabText(i).toStdString();
        EXPECT_FALSE(tabs->tabIcon(i).pixmap(16, 16).isNull()) << tabs->tabText(i).toStdString();
    }
    EXPECT_EQ(titles, (QStringList{"Capture", "Effects", "Audio", "Mirakey", "Automation", "Diagnostics"}));
    EXPECT_NE(qobject_cast<CapturePane*>(tabs->widget(0)), nullptr);
    EXPECT_NE(qobject_cast<EffectsPane*>(tabs->widget(1)), nullptr);
    EXPECT_NE(qobject_cast<AudioPane*>(tabs->widget(2)), nullptr);
    EXPECT_EQ(window().size(), QSize(610, 600));
    EXPECT_EQ(window().minimumSize(), window().maximumSize());
    EXPECT_FALSE(window().isModal());
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(&window().context().deviceObj, controller.get());
}

TEST_F(SettingsWindowTest, ReopeningRaisesTheSameWindowWithItsTab)
{
    SettingsWindow* first = presenter->window();
    window().tabs()->setCurrentIndex(2);
    window().close();
    EXPECT_FALSE(window().isVisible());
    presenter->show();
    presenter->show();
    EXPECT_EQ(presenter->window(), first);
    EXPECT_EQ(windowsMade, 1);
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().tabs()->currentIndex(), 2);
}

TEST_F(SettingsWindowTest, CaptureSwitchWritesItsSettingAndFollowsChangesElsewhere)
{
    CapturePane& capture = pane<CapturePane>();
    QCheckBox* metrics = withText<QCheckBox>(capture, "Metrics overlay");
    ASSERT_NE(metrics, nullptr);
    EXPECT_FALSE(metrics->isChecked());

    QSignalSpy stored(&AppPreferences::shared(), &AppPreferences::metricsOverlayEnabledChanged);
    metrics->click();
    settleUi();
    EXPECT_TRUE(controller->metricsOverlayEnabled());
    EXPECT_TRUE(AppPreferences::shared().metricsOverlayEnabled());
    // Redrawing the switch does not write the setting again.
    EXPECT_EQ(stored.count(), 1);

    controller->setMetricsOverlayEnabled(false); // the View menu, say
    settleUi();
    EXPECT_FALSE(metrics->isChecked());
    EXPECT_EQ(stored.count(), 2);

    // The best-mode switch locks the frame-rate switch.
    QCheckBox* best = withText<QCheckBox>(capture, "Always use the best video source");
    QCheckBox* rates = withText<QCheckBox>(capture, "Show every frame rate in the Input Source menu");
    ASSERT_TRUE(best && rates);
    best->setChecked(!best->isChecked());
    settleUi();
    EXPECT_EQ(controller->alwaysUseBestVideoMode(), best->isChecked());
    EXPECT_EQ(rates->isEnabled(), !best->isChecked());
}

TEST_F(SettingsWindowTest, CapturePickerChoosesAModeAndRecordingLocksIt)
{
    CapturePane& capture = pane<CapturePane>();
    auto* modes = capture.findChild<QComboBox*>("Device and mode");
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(itemTitles(modes), (QStringList{QString::fromUtf8("Test Capture — 640x360 @ 30fps • MJPG"),
                                              QString::fromUtf8("Test Capture — 320x180 @ 60fps • YUYV"),
                                              QString::fromUtf8("Test Capture — 320x180 @ 30fps • YUYV")}));
    EXPECT_EQ(modes->currentIndex(), 0);

    modes->setCurrentIndex(2);
    emit modes->activated(2);
    settleUi();
    EXPECT_EQ(controller->activeFrameRate(), 30);
    EXPECT_EQ(controller->activeFormat()->width(), 320);
    EXPECT_EQ(modes->currentIndex(), 2);
    QPushButton* apply = capture.findChild<QPushButton*>("apply:sim-1");
    ASSERT_NE(apply, nullptr);
    EXPECT_TRUE(apply->isEnabled());

    controller->setIsRecording(true);
    settleUi();
    EXPECT_FALSE(modes->isEnabled());
    EXPECT_FALSE(capture.findChild<QComboBox*>("Capture color space")->isEnabled());
    EXPECT_FALSE(withText<QPushButton>(capture, "Refresh Capture Devices")->isEnabled());
    EXPECT_FALSE(capture.findChild<QPushButton*>("apply:sim-1")->isEnabled());
    EXPECT_TRUE(withText<QCheckBox>(capture, "Enhanced upscaling")->isEnabled());
    controller->setIsRecording(false);
    settleUi();

    capture.findChild<QPushButton*>("clear:sim-1")->click();
    settleUi();
    EXPECT_TRUE(AppPreferences::shared().preferredVideoModes().isEmpty());
    EXPECT_EQ(capture.findChild<QPushButton*>("clear:sim-1"), nullptr);
    EXPECT_TRUE(withText<QLabel>(capture, "No saved device-specific modes.")->isVisibleTo(&capture));
}

TEST_F(SettingsWindowTest, WheelOverAnUnfocusedPickerScrollsInsteadOfChoosing)
{
    CapturePane& capture = pane<CapturePane>();
    auto* colors = capture.findChild<QComboBox*>("Capture color space");
    ASSERT_NE(colors, nullptr);
    colors->clearFocus();
    const int before = colors->currentIndex();
    for (int notch : {-120, 120, -120}) {
        QWheelEvent wheel(QPointF(5, 5), colors->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, notch), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(colors, &wheel);
    }
    settleUi();
    EXPECT_EQ(colors->currentIndex(), before);
    EXPECT_EQ(controller->videoColorMode(), VideoColorMode::automatic);
}

TEST_F(SettingsWindowTest, EffectsPaneBindsTheSwitchPickerAndSliders)
{
    EffectsPane& effects = pane<EffectsPane>();
    EffectSelection& selection = controller->effects();
    QCheckBox* enable = withText<QCheckBox>(effects, "Enable display effects");
    auto* picker = effects.findChild<QComboBox*>("Effect");
    ASSERT_TRUE(enable && picker);
    EXPECT_EQ(picker->itemText(0), "None");
    EXPECT_EQ(picker->isEnabled(), selection.effectsEnabled());

    enable->setChecked(true);
    settleUi();
    EXPECT_TRUE(AppPreferences::shared().effectsEnabled());
    EXPECT_TRUE(picker->isEnabled());

    // An effect chosen elsewhere shows with its sliders.
    const VideoEffect& first = selection.effectLibrary().effects().front();
    selection.setSelectedEffectID(first.id);
    settleUi();
    EXPECT_EQ(picker->currentText(), first.name);
    ASSERT_FALSE(first.parameters.isEmpty());
    const EffectParameter& parameter = first.parameters.front();
    auto* slider = effects.findChild<QSlider*>(QStringLiteral("parameter:") + parameter.key);
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->isVisibleTo(&effects));

    slider->setValue(slider->maximum());
    settleUi();
    EXPECT_DOUBLE_EQ(selection.effectValue(parameter.key), sliderValue(*effectSlider(parameter), slider->maximum()));
    EXPECT_EQ(slider->value(), slider->maximum());

    selection.setEffectValue(parameter.min, parameter.key);
    settleUi();
    EXPECT_EQ(slider->value(), 0);

    selection.setEffectsEnabled(false);
    settleUi();
    EXPECT_FALSE(enable->isChecked());
    EXPECT_EQ(effects.findChild<QSlider*>(QStringLiteral("parameter:") + parameter.key), nullptr);
    EXPECT_TRUE(withText<QPushButton>(effects, QString::fromUtf8("Export Current…"))->isEnabled());
}

TEST_F(SettingsWindowTest, EffectLibraryButtonsRunTheImportAndExport)
{
    class ScriptedPanels final : public EffectFilePanels {
    public:
        explicit ScriptedPanels(QStringList& calls)
            : calls_(calls)
        {
        }
        std::optional<QString> chooseFileToImport() override
        {
            calls_ << "open";
            return QStringLiteral("/nonexistent/effect.vmfx");
        }
        std::optional<QString> chooseFileToExport(const QString& proposedName) override
        {
            calls_ << "save " + proposedName;
            return std::nullopt;
        }
        void showAlert(const QString& message, const QString& informativeText) override
        {
            calls_ << message + ": " + informativeText.section(u':', 0, 0);
        }

    private:
        QStringList& calls_;
    };
    EffectsPane& effects = pane<EffectsPane>();
    QStringList calls;
    effects.setFilePanels(std::make_unique<ScriptedPanels>(calls));
    controller->effects().setSelectedEffectID(controller->effects().effectLibrary().effects().front().id);
    settleUi();

    withText<QPushButton>(effects, QString::fromUtf8("Import Effect…"))->click();
    withText<QPushButton>(effects, QString::fromUtf8("Export Current…"))->click();
    EXPECT_EQ(calls, (QStringList{"open", "Import failed: Could not read the file",
                                  "save " + controller->effects().currentEffect()->name + ".vmfx"}));
}

TEST_F(SettingsWindowTest, AudioPaneBindsInputAndSwitches)
{
    AudioPane& pane = this->pane<AudioPane>();
    auto* input = pane.findChild<QComboBox*>("Input");
    QCheckBox* play = withText<QCheckBox>(pane, "Play capture-device audio");
    QCheckBox* hidden = withText<QCheckBox>(pane, "Show microphones and mono inputs");
    ASSERT_TRUE(input && play && hidden);
    EXPECT_EQ(itemTitles(input), (QStringList{"None", "USB Capture Audio"}));
    EXPECT_FALSE(play->isEnabled());
    EXPECT_EQ(withText<QLabel>(pane, "Allowed") != nullptr, true);
    EXPECT_FALSE(withText<QPushButton>(pane, "Open Microphone Privacy Settings")->isVisibleTo(&pane));

    hidden->click();
    settleUi();
    EXPECT_TRUE(AppPreferences::shared().showHiddenAudioDevices());
    EXPECT_EQ(itemTitles(input), (QStringList{"None", "USB Capture Audio", "Desk Mic"}));

    input->setCurrentIndex(1);
    emit input->activated(1);
    settleUi();
    EXPECT_EQ(AppPreferences::shared().selectedAudioDeviceUID(), "usb-capture");
    EXPECT_TRUE(play->isEnabled());
    EXPECT_FALSE(play->isChecked());

    controller->setIsAudioEnabled(true); // the menu's mute switch, say
    settleUi();
    EXPECT_TRUE(play->isChecked());
    play->click();
    settleUi();
    EXPECT_FALSE(controller->isAudioEnabled());
}

} // namespace
} // namespace vidmira::ui
