/*
 * Makes the view controller and returns it together with the view it already owns.
 */
#include "shell/DisplayContent.h"

#include "display/MainViewController.h"

namespace vidmira {

DisplayContent makeDisplayContent(AlwaysKeyWindow&, DeviceObj& deviceObj)
{
    auto controller = makeMainViewController(deviceObj);
    return {controller->view(), controller};
}

} // namespace vidmira
