#include "platform/volumes/MountTable.h"

#include <QList>

namespace vidmira::platform {
namespace {

// Space, tab, newline and backslash stand as \040, \011, \012 and \134.
QString unescaped(const QByteArray& field)
{
    QByteArray result;
    result.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                result.append(static_cast<char>(code));
                i += 3;
                continue;
            }
        }
        result.append(field[i]);
    }
    return QString::fromUtf8(result);
}

} // namespace

std::vector<MountEntry> parseMountInfo(const QByteArray& text)
{
    std::vector<MountEntry> result;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() < 7 || separator < 6 || separator + 1 >= fields.size())
            continue;
        result.push_back({unescaped(fields[4]), unescaped(fields[separator + 1])});
    }
    return result;
}

} // namespace vidmira::platform
