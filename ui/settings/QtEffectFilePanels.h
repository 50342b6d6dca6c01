#pragma once

#include "ui/settings/EffectFilePanels.h"

#include <QPointer>
#include <QWidget>

namespace vidmira::ui {

// The desktop's own file dialogs and a modal alert, over the given window.
class QtEffectFilePanels final : public EffectFilePanels {
public:
    explicit QtEffectFilePanels(QWidget* parent)
        : parent_(parent)
    {
    }

    std::optional<QString> chooseFileToImport() override;
    std::optional<QString> chooseFileToExport(const QString& proposedName) override;
    void showAlert(const QString& message, const QString& informativeText) override;

private:
    // An import's alert may come after the pane is gone: it then stands on its own.
    QPointer<QWidget> parent_;
};

} // namespace vidmira::ui
