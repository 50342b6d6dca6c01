#include "ui/settings/QtEffectFilePanels.h"

#include <QFileDialog>
#include <QMessageBox>

namespace vidmira::ui {

namespace {

std::optional<QString> chosenFile(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

std::optional<QString> QtEffectFilePanels::chooseFileToImport()
{
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Effect packages (*.vmfx *.json)")});
    return chosenFile(dialog);
}

std::optional<QString> QtEffectFilePanels::chooseFileToExport(const QString& proposedName)
{
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Effect packages (*.vmfx)")});
    dialog.setDefaultSuffix(QStringLiteral("vmfx"));
    dialog.selectFile(proposedName);
    return chosenFile(dialog);
}

void QtEffectFilePanels::showAlert(const QString& message, const QString& informativeText)
{
    QMessageBox alert(QMessageBox::Warning, message, message, QMessageBox::Ok, parent_);
    alert.setInformativeText(informativeText);
    alert.exec();
}

} // namespace vidmira::ui
