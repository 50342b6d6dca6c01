#include "ui/settings/MirakeyPane.h"

#include "tests/ui/settings/PaneScenario.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace vidmira::ui {
namespace {

class MirakeyPaneTest : public testing::PaneScenario {
protected:
    static QString tag(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

    QWidget* nameRow(QWidget& pane, const QUuid& id)
    {
        return pane.findChild<QWidget*>(QStringLiteral("nameRow ") + tag(id));
    }

    QLineEdit* nameField(QWidget& pane, const QUuid& id)
    {
        QWidget* row = nameRow(pane, id);
        return row ? row->findChild<QLineEdit*>(QStringLiteral("friendlyNameField")) : nullptr;
    }

    QPushButton* clearButton(QWidget& pane, const QUuid& id)
    {
        QWidget* row = nameRow(pane, id);
        return row ? row->findChild<QPushButton*>(QStringLiteral("clearFriendlyName")) : nullptr;
    }

    static QStringList items(const QComboBox& box)
    {
        QStringList out;
        for (int i = 0; i < box.count(); ++i)
            out << box.itemText(i);
        return out;
    }
};

TEST_F(MirakeyPaneTest, WithoutDonglesOrDrivesItShowsTheHints)
{
    MirakeyPane pane(startAll());
    pane.show();
    EXPECT_EQ(child<QLabel>(pane, "dongleStatus")->text(), "Disconnected");
    EXPECT_TRUE(child<QLabel>(pane, "scanningNote")->isVisible());
    EXPECT_FALSE(child<QComboBox>(pane, "devicePicker")->isVisible());
    EXPECT_TRUE(child<QLabel>(pane, "discoveryHint")->isVisible());
    EXPECT_FALSE(child<QPushButton>(pane, "releaseButton")->isEnabled());
    EXPECT_TRUE(child<QLabel>(pane, "noPicoNote")->isVisible());
    EXPECT_FALSE(child<QPushButton>(pane, "flashButton")->isVisible());
    EXPECT_FALSE(child<QLabel>(pane, "flasherStatus")->isVisible());
}

TEST_F(MirakeyPaneTest, ThePickerConnectsAndFollowsTheController)
{
    addDongle(dongleA, "Mirakey 1A2B");
    addDongle(dongleB, "Mirakey 2C3D");
    MirakeyPane pane(startAll());
    pane.show();
    auto* picker = child<QComboBox>(pane, "devicePicker");
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(items(*picker), (QStringList{"Disconnected", "Mirakey 1A2B", "Mirakey 2C3D"}));
    EXPECT_EQ(picker->currentText(), "Disconnected");
    EXPECT_FALSE(child<QLabel>(pane, "scanningNote")->isVisible());

    picker->setCurrentIndex(2);
    emit picker->activated(2);
    settleAll();
    EXPECT_EQ(mirakey->selectedDongleID(), dongleB);
    EXPECT_EQ(child<QLabel>(pane, "dongleStatus")->text(), "Connected");
    EXPECT_TRUE(child<QPushButton>(pane, "releaseButton")->isEnabled());

    // Disconnecting elsewhere (the menu) shows here.
    mirakey->disconnect();
    settleAll();
    EXPECT_EQ(picker->currentText(), "Disconnected");
    EXPECT_EQ(child<QLabel>(pane, "dongleStatus")->text(), "Disconnected");
    EXPECT_FALSE(child<QPushButton>(pane, "releaseButton")->isEnabled());
}

TEST_F(MirakeyPaneTest, AFieldBeingTypedInKeepsItsTextAndItsRowWhileTheNameSortsElsewhere)
{
    addDongle(dongleA, "Mirakey 1A2B");
    addDongle(dongleB, "Mirakey 2C3D");
    MirakeyPane pane(startAll());
    pane.show();
    AppPreferences& preferences = AppPreferences::shared();
    QLineEdit* field = nameField(pane, dongleA);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), "Type a friendly name");
    EXPECT_FALSE(clearButton(pane, dongleA)->isVisibleTo(&pane));

    field->setFocus();
    QTest::keyClicks(field, "Zed ");
    // Stored at once and trimmed; the field keeps the space, so the next word can follow.
    EXPECT_EQ(preferences.mirakeyFriendlyName(dongleA), "Zed");
    EXPECT_EQ(field->text(), "Zed ");
    QTest::keyClicks(field, "Desk");
    EXPECT_EQ(preferences.mirakeyFriendlyName(dongleA), "Zed Desk");
    // The row moved after "Mirakey 2C3D" with its own field.
    EXPECT_EQ(nameField(pane, dongleA), field);
    auto* picker = child<QComboBox>(pane, "devicePicker");
    EXPECT_EQ(items(*picker), (QStringList{"Disconnected", "Mirakey 2C3D", "Zed Desk"}));
    EXPECT_LT(nameRow(pane, dongleB)->y(), nameRow(pane, dongleA)->y());
    EXPECT_TRUE(clearButton(pane, dongleA)->isVisibleTo(&pane));

    // Blanks only remove the name; once the edit ends the field shows what is stored.
    field->selectAll();
    QTest::keyClicks(field, "   ");
    EXPECT_EQ(preferences.mirakeyFriendlyName(dongleA), std::nullopt);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(items(*picker), (QStringList{"Disconnected", "Mirakey 1A2B", "Mirakey 2C3D"}));
}

TEST_F(MirakeyPaneTest, ANameSetElsewhereShowsAndClearRemovesIt)
{
    addDongle(dongleA, "Mirakey 1A2B");
    MirakeyPane pane(startAll());
    pane.show();
    AppPreferences::shared().setMirakeyFriendlyName(QStringLiteral("Lab PC"), dongleA);
    QLineEdit* field = nameField(pane, dongleA);
    EXPECT_EQ(field->text(), "Lab PC");
    EXPECT_EQ(child<QComboBox>(pane, "devicePicker")->itemText(1), "Lab PC");
    EXPECT_EQ(nameRow(pane, dongleA)->findChild<QLabel*>("advertisedName")->text(), "Advertised as Mirakey 1A2B");

    QPushButton* clear = clearButton(pane, dongleA);
    ASSERT_TRUE(clear->isVisibleTo(&pane));
    clear->click();
    EXPECT_EQ(AppPreferences::shared().mirakeyFriendlyName(dongleA), std::nullopt);
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(clear->isVisibleTo(&pane));
    EXPECT_EQ(child<QComboBox>(pane, "devicePicker")->itemText(1), "Mirakey 1A2B");
}

TEST_F(MirakeyPaneTest, TheFirmwareChoiceFollowsRescansAndAFailedFlashShowsInRed)
{
    const QString picoW = drive("RPI-RP2");
    const QString pico2W = drive("RP2350");
    mountDrives({picoW, pico2W});
    SettingsContext& settings = startAll();
    MirakeyPane pane(settings);
    pane.show();
    auto* picker = child<QComboBox>(pane, "firmwarePicker");
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(items(*picker), (QStringList{"Pico W (RP2040) - " + picoW, "Pico 2 W (RP2350) - " + pico2W}));
    EXPECT_EQ(settings.selectedFirmwareVolumeID, picoW);
    EXPECT_TRUE(child<QPushButton>(pane, "flashButton")->isEnabled());

    picker->setCurrentIndex(1);
    emit picker->activated(1);
    EXPECT_EQ(settings.selectedFirmwareVolumeID, pico2W);
    mountDrives({pico2W, picoW});
    EXPECT_EQ(settings.selectedFirmwareVolumeID, pico2W);
    EXPECT_EQ(picker->currentText(), "Pico 2 W (RP2350) - " + pico2W);

    child<QPushButton>(pane, "flashButton")->click();
    auto* status = child<QLabel>(pane, "flasherStatus");
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "No bundled firmware for Pico 2 W (RP2350) in this build.");
    EXPECT_TRUE(status->property("alert").toBool());
    EXPECT_FALSE(child<QProgressBar>(pane, "flashSpinner")->isVisible());

    mountDrives({picoW});
    EXPECT_EQ(settings.selectedFirmwareVolumeID, picoW);
    mountDrives({});
    EXPECT_EQ(settings.selectedFirmwareVolumeID, std::nullopt);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_FALSE(child<QPushButton>(pane, "flashButton")->isVisible());
    EXPECT_TRUE(child<QLabel>(pane, "noPicoNote")->isVisible());
}

} // namespace
} // namespace vidmira::ui
