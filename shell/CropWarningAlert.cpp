/*
 * Builds a two-button message box on the heap and returns while it is still open. The answer
 * arrives later, through the box's finished signal, and the box then deletes itself.
 */
#include "shell/CropWarningAlert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace vidmira {

void showCropWarningAlert(std::function<void(bool proceed)> answer)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Full Video Will Be Recorded"),
                                  QStringLiteral("Full Video Will Be Recorded"), QMessageBox::NoButton,
                                  QApplication::activeWindow());
    alert->setInformativeText(QStringLiteral("Video recordings are not cropped to the capture area.\n\n"
                                             "Continue with full-frame video recording?"));
    QPushButton* continueButton = alert->addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(continueButton);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // open() rather than exec(): the capture engine's timers keep running while it is shown.
    QObject::connect(alert, &QMessageBox::finished, alert,
                     [alert, continueButton, answer = std::move(answer)](int) {
                         // Only the Continue button yields true; Cancel, Escape or closing the box
                         // all yield false. The buttons are compared because the result code of
                         // custom buttons does not say which was clicked.
                         answer(alert->clickedButton() == continueButton);
                     });
    alert->open();
}

} // namespace vidmira
