#include "app/DisplayContent.h"

#include "app/InterimDisplayView.h"

namespace vidmira {

DisplayContent makeDisplayContent(AlwaysKeyWindow&)
{
    auto* view = new InterimDisplayView;
    return {view, view->controller()};
}

} // namespace vidmira
