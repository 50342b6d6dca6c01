#pragma once

class QWidget;

namespace vidmira {

class AppPreferences;
class AutomationActivitySource;
class WindowControlsTarget;

// Lays the window controls (top left) and the automation badge (top right) over the main
// window's content view, above the video. They are the content view's children and live as
// long as it does; the transient messages are the content's view controller's own.
void hostMainWindowOverlays(QWidget* contentView, WindowControlsTarget& controlsTarget,
                            AutomationActivitySource& automationActivity, AppPreferences& preferences);

} // namespace vidmira
