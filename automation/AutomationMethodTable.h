#pragma once

#include "automation/AutomationOperations.h"
#include "platform/coro/MainTask.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace vidmira {

// The 24 automation methods: each reads its parameters in a fixed order, calls one
// operation and turns its record into the reply's "result". Main thread.
class AutomationMethodTable {
public:
    AutomationMethodTable() = delete;

    // The names in the order they are tried; compared exactly, letter case included.
    static QStringList methodNames();

    // Throws IPCError for an unknown method or a missing parameter, the operation's error,
    // or JsonEncodingError when the result holds a number JSON cannot carry.
    static platform::MainTask<QJsonValue> execute(AutomationOperations& operations, QString method,
                                                  QJsonObject params);

    // The ten members of a frame reply.
    static QJsonObject frameObject(const AutomationFrame& frame);
};

} // namespace vidmira
