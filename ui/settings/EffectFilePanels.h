#pragma once

#include "platform/coro/MainTask.h"

#include <QString>

#include <memory>
#include <optional>

namespace vidmira {
class EffectSelection;
}

namespace vidmira::ui {

// The desktop's file dialogs and alerts as the effect import and export need them; both
// block until the user answers.
class EffectFilePanels {
public:
    virtual ~EffectFilePanels() = default;
    // One effect package (.vmfx or .json) to open; nothing when cancelled.
    virtual std::optional<QString> chooseFileToImport() = 0;
    // Where to save a .vmfx package, proposing the given file name; nothing when cancelled.
    virtual std::optional<QString> chooseFileToExport(const QString& proposedName) = 0;
    virtual void showAlert(const QString& message, const QString& informativeText) = 0;
};

// "Import Effect…": imports the chosen file; a failure shows "Import failed" with the
// reason. A success selects the new effect, which rebuilds the pane. The check of the
// effect may take seconds, during which the application goes on; the panels are kept
// until the import ends.
platform::MainTask<> importEffect(EffectSelection& effects, std::shared_ptr<EffectFilePanels> panels);

// "Export Current…": writes the current effect as a package to the chosen file, whole
// or not at all; a failure shows "Export failed" with the reason.
void exportEffect(EffectSelection& effects, EffectFilePanels& panels);

} // namespace vidmira::ui
