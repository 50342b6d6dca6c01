/*
 * Checks the question asked before a recording that will not be cropped: its texts, its two
 * buttons and the answer each one gives. The call returns before any answer exists, so the open
 * box is looked up among the application's top-level widgets and its buttons by their labels.
 */
#include "shell/CropWarningAlert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace vidmira::testing {
namespace {

QMessageBox* openAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A box answered in an earlier round may still exist, so only a visible one counts.
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

QAbstractButton* buttonNamed(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons()) {
        // The whole label is compared, so an added mnemonic ampersand would make the lookup fail.
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

TEST(CropWarningAlertTest, AsksWithItsTextsAndAnswersEachButtonOnce)
{
    for (const auto& [button, expected] : {std::pair{QStringLiteral("Continue"), true},
                                           std::pair{QStringLiteral("Cancel"), false}}) {
        std::optional<bool> answer;
        int answers = 0;
        // The callback refers to locals of this round, so the box has to be answered before the
        // round ends.
        showCropWarningAlert([&](bool proceed) {
            answer = proceed;
            ++answers;
        });
        QMessageBox* box = openAlert();
        ASSERT_NE(box, nullptr) << "the alert opens without blocking its caller";
        EXPECT_EQ(box->text(), "Full Video Will Be Recorded");
        EXPECT_EQ(box->informativeText(),
                  "Video recordings are not cropped to the capture area.\n\nContinue with full-frame video recording?");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        ASSERT_EQ(box->buttons().size(), 2);
        EXPECT_FALSE(answer) << "no answer before a button is pressed";
        QAbstractButton* pressed = buttonNamed(*box, button);
        ASSERT_NE(pressed, nullptr);
        pressed->click();
        // Lets anything the click queued run, so that a second answer would show in the count.
        QApplication::processEvents();
        EXPECT_EQ(answer, expected) << button.toStdString();
        EXPECT_EQ(answers, 1);
    }
}

} // namespace
} // namespace vidmira::testing
