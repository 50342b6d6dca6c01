#include "app/DisplayContent.h"

#include "display/MainViewController.h"

namespace vidmira {

DisplayContent makeDisplayContent(AlwaysKeyWindow&)
{
    auto controller = makeMainViewController();
    return {controller->view(), controller};
}

} // namespace vidmira
