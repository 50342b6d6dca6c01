#pragma once

#include "automation/AutomationServerControl.h"

#include <QStringList>

#include <memory>

namespace vidmira::testing {

// An automation server that only writes "server start" and "server stop" into a shared
// list of events, so a test sees its calls in order with the others'.
class RecordingAutomationServer : public AutomationServerControl {
public:
    explicit RecordingAutomationServer(std::shared_ptr<QStringList> events) : events_(std::move(events)) {}

    void start() override { events_->append(QStringLiteral("server start")); }
    void stop() override { events_->append(QStringLiteral("server stop")); }

private:
    std::shared_ptr<QStringList> events_;
};

} // namespace vidmira::testing
