#pragma once

#include "foundation/Console.h"

#include <QStringList>

namespace vidmira::testing {

// The log's messages without their time and source prefix ("[time] [file:line] ").
inline QStringList loggedMessages()
{
    QStringList messages;
    for (const QString& line : Console::recentLogLines(100)) {
        const qsizetype second = line.indexOf(QStringLiteral("] "), line.indexOf(QStringLiteral("] ")) + 2);
        messages << line.mid(second + 2);
    }
    return messages;
}

} // namespace vidmira::testing
