/*
 * Turns the supported kinds of log message into QString, reading byte strings as UTF-8.
 */
#include "foundation/LogText.h"

#include "platform/text/NumberText.h"

namespace vidmira {

QString logText(const QString& text)
{
    return text;
}

// Without this overload a string literal would convert to bool and be logged as "true". A null
// pointer gives an empty text.
QString logText(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString logText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString logText(const std::string& text)
{
    return QString::fromStdString(text);
}

QString logText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

QString logText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString logText(double value)
{
    return platform::shortestQ(value);
}

} // namespace vidmira
