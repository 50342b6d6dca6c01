#pragma once

#include "platform/io/FileDescriptor.h"

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vidmira::platform {

// Turns SIGINT, SIGTERM and SIGHUP into a call on the main thread's event loop. The signal
// handler only writes the signal number into a pipe (the one thing it may safely do); a
// socket notifier on the pipe's other end reads it in the loop. One instance at a time;
// the previous dispositions come back when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(std::function<void(int signalNumber)> handler, QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void drain();

    std::function<void(int)> handler_;
    FileDescriptor readEnd_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace vidmira::platform
