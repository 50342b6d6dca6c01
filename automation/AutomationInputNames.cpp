#include "automation/AutomationInputNames.h"

#include "automation/VidmiraAutomationError.h"

#include <QHash>

namespace vidmira {

std::optional<std::uint8_t> usbKeycode(const QString& name)
{
    static const QHash<QString, std::uint8_t> named = {
        {"enter", 0x28},      {"return", 0x28},       {"escape", 0x29},      {"esc", 0x29},       {"backspace", 0x2A},
        {"tab", 0x2B},        {"space", 0x2C},        {"caps lock", 0x39},   {"f1", 0x3A},        {"f2", 0x3B},
        {"f3", 0x3C},         {"f4", 0x3D},           {"f5", 0x3E},          {"f6", 0x3F},        {"f7", 0x40},
        {"f8", 0x41},         {"f9", 0x42},           {"f10", 0x43},         {"f11", 0x44},       {"f12", 0x45},
        {"print screen", 0x46}, {"scroll lock", 0x47}, {"pause", 0x48},      {"insert", 0x49},    {"home", 0x4A},
        {"page up", 0x4B},    {"delete", 0x4C},       {"end", 0x4D},         {"page down", 0x4E}, {"right", 0x4F},
        {"left", 0x50},       {"down", 0x51},         {"up", 0x52},
    };
    const QString key = name.toLower().replace(u'_', u' ');
    if (const auto entry = named.constFind(key); entry != named.constEnd())
        return *entry;
    // One byte long: a single character of the ASCII range.
    const QByteArray bytes = key.toUtf8();
    if (bytes.size() != 1)
        return std::nullopt;
    const char c = bytes[0];
    if (c >= 'a' && c <= 'z')
        return static_cast<std::uint8_t>(0x04 + (c - 'a'));
    if (c >= '1' && c <= '9')
        return static_cast<std::uint8_t>(0x1E + (c - '1'));
    if (c == '0')
        return 0x27;
    return std::nullopt;
}

std::uint8_t usbModifiers(const QStringList& names)
{
    static const QHash<QString, std::uint8_t> bits = {
        {"control", 0x01}, {"ctrl", 0x01}, {"shift", 0x02},   {"option", 0x04},  {"alt", 0x04},
        {"command", 0x08}, {"cmd", 0x08},  {"gui", 0x08},     {"windows", 0x08}, {"win", 0x08},
    };
    std::uint8_t result = 0;
    for (const auto& name : names) {
        const auto entry = bits.constFind(name.toLower());
        if (entry == bits.constEnd())
            throw VidmiraAutomationError::operationFailed(QStringLiteral("Unsupported modifier: ") + name + u'.');
        result |= *entry;
    }
    return result;
}

std::uint8_t mouseButton(const QString& name)
{
    static const QHash<QString, std::uint8_t> buttons = {
        {"left", 0x01}, {"primary", 0x01}, {"right", 0x02}, {"secondary", 0x02}, {"middle", 0x04},
    };
    const auto entry = buttons.constFind(name.toLower());
    if (entry == buttons.constEnd())
        throw VidmiraAutomationError::operationFailed(QStringLiteral("Unsupported mouse button: ") + name + u'.');
    return *entry;
}

} // namespace vidmira
