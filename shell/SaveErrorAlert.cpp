#include "shell/SaveErrorAlert.h"

#include "capture/DeviceObj.h"

#include <QMessageBox>

namespace vidmira {

void installSaveErrorAlertPresenter(DeviceObj& deviceObj)
{
    deviceObj.setSaveErrorAlertPresenter([](const controller::SaveErrorAlerts::Alert& alert,
                                            std::function<void()> dismissed) {
        auto* box = new QMessageBox(QMessageBox::Critical, alert.messageText, alert.messageText, QMessageBox::Ok);
        box->setInformativeText(alert.informativeText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once: no nested event loop runs the text log's timer meanwhile.
        QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)] { dismissed(); });
        box->open();
    });
}

} // namespace vidmira
