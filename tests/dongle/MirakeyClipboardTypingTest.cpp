#include "DongleScenario.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace vidmira::testing {
namespace {

class MirakeyClipboardTypingTest : public DongleScenario {
protected:
    void SetUp() override
    {
        DongleScenario::SetUp();
        addDongles();
        start();
        makeReady(dongleA);
        controller->setTypingSleeper([](double) {});
    }

    void finishRun()
    {
        for (int round = 0; round < 4; ++round) {
            controller->typingQueue().sync([] {});
            settle();
        }
    }
};

TEST_F(MirakeyClipboardTypingTest, TypesTheClipboardsPlainText)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("ok"));
    controller->typeClipboardPlainText();
    finishRun();
    EXPECT_EQ(takeLog(), QStringList{"Mirakey typing finished: typed 2 ASCII characters."});
}

TEST_F(MirakeyClipboardTypingTest, AClipboardWithoutTextOnlyLogs)
{
    QGuiApplication::clipboard()->clear();
    controller->typeClipboardPlainText();
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    controller->typeClipboardPlainText();
    finishRun();
    EXPECT_EQ(takeLog(), (QStringList{"Mirakey paste skipped: clipboard has no plain text.",
                                      "Mirakey paste skipped: clipboard has no plain text."}));
    EXPECT_FALSE(controller->isTypingClipboard());
}

} // namespace
} // namespace vidmira::testing
