#pragma once

#include "tests/automation/TestbedProcess.h"
#include "tests/support/OwnBusDaemon.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace vidmira::tests {

// Starts the test bed on the scenario with the test's own session bus (started already) as
// the one it finds, keeping what it writes to standard error for the test to read.
inline void startTestbedOnBus(TestbedProcess& app, const OwnBusDaemon& bus, const QByteArray& scenario)
{
    app.keepErrors = true;
    app.adjustEnvironment = bus.namedInEnvironment();
    ASSERT_NO_FATAL_FAILURE(app.start(scenario));
}

} // namespace vidmira::tests
