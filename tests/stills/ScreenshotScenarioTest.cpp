/*
 * Drives the controller's screenshot commands with delivered frames and checks what reaches the
 * download folder, the clipboard, the log and the alerts. A frame has to be delivered before a
 * still can be made; an optional capture area then crops it, and the save path picks a free file
 * name while the copy path goes to the clipboard. Since takeLog() empties the log, calls to it
 * split a test into steps. The last tests need no controller and compare the date text used in
 * file names across locales.
 */
#include "recording/RecordingDecisions.h"
#include "stills/StillsText.h"
#include "platform/files/FileNameDate.h"
#include "tests/stills/StillsScenario.h"
#include "tests/support/QtPrinters.h"

#include <QImageReader>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace vidmira;
using namespace vidmira::testing;

class ScreenshotScenario : public StillsScenario {};

// Both commands must stop before any side effect: the download folder does not even exist
// afterwards, so it is not created ahead of a save.
TEST_F(ScreenshotScenario, BeforeTheFirstFrameNothingIsMade)
{
    controller->captureAndSaveScreenshot();
    controller->captureAndCopyScreenshot();
    EXPECT_EQ(takeLog(), QStringList(2, QStringLiteral("No valid video frame available.")));
    EXPECT_EQ(clipboard->writes, 0);
    EXPECT_FALSE(QDir(downloads()).exists());
}

TEST_F(ScreenshotScenario, SavedPngHasTheNameFormAndTheCaptureAreasSize)
{
    deliverFrame(90);
    struct Case {
        std::optional<QRectF> area;
        QSize size;
        bool cropLogged;
    };
    // Worked on the 320 x 180 frame: x runs from 10.5 to 110.5 and widens to 10 to 111, which is
    // 101 pixels, and y from 20.25 to 70.25 widens to 20 to 71, which is 51. An area from 300, 170
    // keeps the 20 x 10 pixels up to the edge. One starting at x = 400 lies outside and counts as
    // no area, so no crop is logged.
    const Case cases[] = {
        {std::nullopt, QSize(320, 180), false},
        {QRectF(10.5, 20.25, 100, 50), QSize(101, 51), true}, // rounded outwards
        {QRectF(300, 170, 100, 100), QSize(20, 10), true},    // clipped to the frame
        {QRectF(400, 10, 50, 50), QSize(320, 180), false},    // nothing left: the whole frame
    };
    for (const auto& c : cases) {
        if (c.area)
            controller->setCaptureArea(*c.area);
        else
            controller->clearCaptureArea();
        settle();
        takeLog();
        // A null image has nothing to encode, and it is tried before the folder is listed.
        const auto path = controller->saveImageToDownloads(QImage()); // refused before any file
        EXPECT_FALSE(path);
        EXPECT_EQ(takeLog(), QStringList{QStringLiteral("Failed to convert QImage to PNG data.")});
        // The exact name depends on the clock, so the new file is found by comparing the folder
        // before and after.
        const QStringList before = downloadFiles();
        controller->captureAndSaveScreenshot();
        const QStringList log = takeLog();
        QStringList added = downloadFiles();
        for (const auto& name : before)
            added.removeOne(name);
        ASSERT_EQ(added.size(), 1) << qPrintable(log.join('\n'));
        const QString name = added.front();
        // The optional number is allowed because several rows can save within the same second and
        // then share a date.
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Screenshot_[^/: ]+( \d+)?\.png$)")).match(name).hasMatch())
            << qPrintable(name);
        QImageReader reader(downloads() + u'/' + name);
        EXPECT_EQ(reader.format(), "png");
        EXPECT_EQ(reader.size(), c.size);
        EXPECT_EQ(log.contains(QStringLiteral("Applied capture area crop for saved screenshot.")), c.cropLogged);
        EXPECT_EQ(log.back(), QStringLiteral("Image saved to ") + downloads() + u'/' + name + u'.');
    }
}

TEST_F(ScreenshotScenario, ANameThatIsTakenGetsANumberAndNothingIsOverwritten)
{
    deliverFrame();
    QDir().mkpath(downloads());
    // Every name the next seconds can give is already taken by a file the user keeps.
    QStringList kept;
    // Covers the current second and the two after it, so the two saves below meet a taken name
    // even if the clock ticks in between.
    for (int second = 0; second < 3; ++second) {
        const auto moment = controller::wallClockNow().addSecs(second);
        const QString path = downloads() + u'/' + controller::screenshotFileName(moment);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        kept.append(path);
    }
    controller->captureAndSaveScreenshot();
    controller->captureAndSaveScreenshot();
    for (const auto& path : kept) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "keep me");
    }
    // Two saves in one second end in " 2" and " 3"; in different seconds both end in " 2", under
    // different dates. Either way there are two numbered files.
    const QStringList numbered = downloadFiles().filter(QRegularExpression(QStringLiteral(R"( [23]\.png$)")));
    EXPECT_EQ(numbered.size(), 2) << qPrintable(downloadFiles().join(", "));
    // downloadFiles() lists hidden files too, so a leftover whose name starts with a dot would be
    // seen.
    EXPECT_TRUE(downloadFiles().filter(QStringLiteral(".vidmira-")).isEmpty()); // no temporary left
}

TEST_F(ScreenshotScenario, AnUnwritableDownloadFolderShowsTheAlert)
{
    // Permission bits do not hold root back, so the save would succeed and no alert would come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    deliverFrame();
    QDir().mkpath(downloads());
    ::chmod(QFile::encodeName(downloads()).constData(), 0500);
    // The folder is read-only just for this call. Its mode is put back before the first assertion,
    // so a failed one cannot leave behind a folder that the temporary home is unable to remove.
    controller->captureAndSaveScreenshot();
    settle();
    ::chmod(QFile::encodeName(downloads()).constData(), 0700);
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("Failed to save image to downloads: Permission denied")});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Failed to save file to Downloads");
    EXPECT_EQ(alerts[0].informativeText,
              "An error occurred while saving a file:\nPermission denied\n\nThis may be due to missing permissions. "
              "Please check:\nFile manager > Downloads folder > Properties > Permissions\nand ensure this app is "
              "allowed to access your Downloads folder.");
}

TEST_F(ScreenshotScenario, AFolderInTheWayOfTheDownloadFolderShowsTheAlert)
{
    deliverFrame();
    QFile blocker(downloads());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    controller->captureAndSaveScreenshot();
    settle();
    const auto log = takeLog();
    ASSERT_EQ(log.size(), 1);
    // Just the start is fixed here, as the rest is the reason reported for the failed save.
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Failed to save image to downloads: "))) << qPrintable(log[0]);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Failed to save file to Downloads");
}

TEST_F(ScreenshotScenario, CopiedStillGoesToTheClipboard)
{
    deliverFrame(200);
    // Whole-number edges keep rounding out of it, so the size is exactly 64 x 32.
    controller->setCaptureArea(QRectF(0, 0, 64, 32));
    takeLog();
    controller->captureAndCopyScreenshot();
    EXPECT_EQ(clipboard->image.size(), QSize(64, 32));
    EXPECT_EQ(clipboard->image.pixelColor(5, 5), QColor(200, 200, 200));
    // The crop line says "screenshot" here and "saved screenshot" on the save path, so the log
    // tells which command ran.
    EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("Applied capture area crop for screenshot."),
                                      QStringLiteral("Image copied to clipboard.")}));
    // The clipboard now refuses the image, and the controller must report that instead of claiming
    // a copy.
    clipboard->acceptsImages = false;
    controller->captureAndCopyScreenshot();
    EXPECT_EQ(takeLog().back(), QStringLiteral("Failed to copy image to clipboard."));
}

TEST(StillsText, FileNameDatesHaveNoSlashColonOrBlank)
{
    const QDateTime moment(QDate(2026, 12, 19), QTime(5, 7, 9));
    const QString us = platform::localizedDateText(moment, QLocale(QLocale::English, QLocale::UnitedStates));
    // The check stops before the AM marker, because the kind of space in front of it depends on
    // the locale data in use.
    EXPECT_TRUE(us.startsWith(QStringLiteral("12/19/26, 5:07:09"))) << qPrintable(us);
    EXPECT_FALSE(us.contains(QStringLiteral("UTC"))) << qPrintable(us);
    const QString de = platform::localizedDateText(moment, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de, QStringLiteral("19.12.26, 05:07:09"));
    // Slashes and colons become hyphens and the blanks become underscores, while the comma stays.
    EXPECT_EQ(platform::fileNameDate(moment, QLocale(QLocale::English, QLocale::UnitedStates)), "12-19-26,_5-07-09_AM");
    const QString name = controller::screenshotFileName(moment, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(name.startsWith(QStringLiteral("Screenshot_12-19-26,_5-07-09"))) << qPrintable(name);
    EXPECT_FALSE(name.contains(u' ') || name.contains(u'/') || name.contains(u':'));
}

TEST(StillsText, ScreenshotsAndRecordingsCarryTheSameDate)
{
    // An hour of 17 makes 12-hour and 24-hour locales write different text, so the names agree
    // only if both use the same locale and the same conversion.
    const QDateTime moment(QDate(2026, 12, 19), QTime(17, 7, 9));
    for (const char* name : {"en_US", "de_DE", "da_DK", "fi_FI", "be_BY", "zh_HK"}) {
        const QLocale locale{QString::fromLatin1(name)};
        SCOPED_TRACE(name);
        const QString date = platform::fileNameDate(moment, locale);
        // Prefix and suffix are all that may differ between the two names; the expected date comes
        // from fileNameDate() itself, so its form is not fixed here.
        EXPECT_EQ(controller::screenshotFileName(moment, locale), QStringLiteral("Screenshot_") + date + ".png");
        EXPECT_EQ(controller::recordingFileName(moment, locale), QStringLiteral("Video_") + date + ".mov");
    }
}
