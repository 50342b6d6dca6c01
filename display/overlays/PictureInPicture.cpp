#include "display/overlays/PictureInPicture.h"

#include "foundation/Console.h"
#include "display/overlays/ControlledWindow.h"
#include "display/overlays/PipPlacement.h"

namespace vidmira {
namespace {

bool hasArea(const ScreenRect& rect)
{
    return rect.width > 0 && rect.height > 0;
}

} // namespace

PipState& mainWindowPipState()
{
    static PipState state;
    return state;
}

void pipWindowToNearestCorner(ControlledWindow* window, PipState& state)
{
    if (!window)
        return;
    const std::optional<ScreenRect> visible = window->visibleScreenFrame();
    if (!visible)
        return;

    if (state.isInPipMode) {
        // Without a saved frame there is nothing to go back to, so the state stays.
        if (!state.previousWindowFrame)
            return;
        window->setFrame(*state.previousWindowFrame);
        state.previousWindowFrame.reset();
        state.isInPipMode = false;
        window->setFloating(false);
        return;
    }

    const ScreenRect current = window->frame();
    // A window or a screen without area has no proportions to keep: the corner frame
    // would be infinite or empty.
    if (!hasArea(current) || !hasArea(*visible))
        return;
    state.previousWindowFrame = current;
    const PipPlacement plan = planPipPlacement(*visible, current);
    for (const PipCandidate& candidate : plan.candidates)
        Console::log(candidateLogLine(candidate));
    Console::log(movingLogLine(plan.target()));
    window->setFrame(plan.frame());
    window->setFloating(true);
    state.isInPipMode = true;
}

} // namespace vidmira
