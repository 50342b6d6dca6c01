#include "automation/AutomationToken.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QUuid>

#include <array>
#include <cstdint>

namespace vidmira {

namespace {

QString randomUuidText()
{
    std::array<std::uint32_t, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), 16);
    bytes[6] = char((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = char((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QString makeAutomationToken()
{
    return randomUuidText() + randomUuidText();
}

bool automationTokenMatches(const QString& presented, const QString& expected)
{
    if (expected.isEmpty() || presented.size() != expected.size())
        return false;
    unsigned difference = 0;
    const QChar* a = presented.constData();
    const QChar* b = expected.constData();
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= unsigned(a[i].unicode() ^ b[i].unicode());
    return difference == 0;
}

} // namespace vidmira
