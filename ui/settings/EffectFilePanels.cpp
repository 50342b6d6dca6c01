#include "ui/settings/EffectFilePanels.h"

#include "effects/EffectFiles.h"
#include "effects/EffectPackage.h"
#include "effects/EffectSelection.h"

namespace vidmira::ui {

platform::MainTask<> importEffect(EffectSelection& effects, std::shared_ptr<EffectFilePanels> panels)
{
    const std::optional<QString> path = panels->chooseFileToImport();
    if (!path || path->isEmpty())
        co_return;
    auto importing = effects.importEffect(*path);
    const std::optional<QString> error = co_await std::move(importing);
    if (error)
        panels->showAlert(QStringLiteral("Import failed"), *error);
}

void exportEffect(EffectSelection& effects, EffectFilePanels& panels)
{
    const VideoEffect* effect = effects.currentEffect();
    if (!effect)
        return;
    const std::optional<QString> path =
        panels.chooseFileToExport(effect->name + QLatin1String(effectPackageExtension));
    if (!path || path->isEmpty())
        return;
    // The dialog may have run while the library changed under it.
    effect = effects.currentEffect();
    if (!effect) {
        panels.showAlert(QStringLiteral("Export failed"), QStringLiteral("No effect is selected."));
        return;
    }
    if (const std::optional<QString> error = exportEffectPackage(*effect, *path))
        panels.showAlert(QStringLiteral("Export failed"), QStringLiteral("Could not export the effect: ") + *error);
}

} // namespace vidmira::ui
