/*
 * Creates both overlays on the content view and keeps no pointer to either, because the view owns
 * them and deletes them with itself.
 */
#include "shell/MainWindowOverlays.h"

#include "display/overlays/AutomationActivityView.h"
#include "display/overlays/WindowControls.h"

namespace vidmira {

void hostMainWindowOverlays(QWidget* contentView, WindowControlsTarget& controlsTarget,
                            AutomationActivitySource& automationActivity, AppPreferences& preferences)
{
    new WindowControls(contentView, controlsTarget);
    new AutomationActivityView(contentView, automationActivity, preferences);
}

} // namespace vidmira
