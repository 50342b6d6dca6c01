#include "dongle/ReportOutbox.h"

#include <algorithm>

namespace vidmira::mirakey {
namespace {

constexpr int motionLimit = 32767;

int readInt16(const QByteArray& report, int at)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((static_cast<std::uint8_t>(report[at]) << 8)
                                                                | static_cast<std::uint8_t>(report[at + 1])));
}

void writeInt16(QByteArray& report, int at, int value)
{
    const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    report[at] = static_cast<char>(bits >> 8);
    report[at + 1] = static_cast<char>(bits & 0xFF);
}

bool canMerge(const OutgoingReport& tail, const OutgoingReport& next)
{
    return tail.motionOnly && next.motionOnly && tail.requireActive == next.requireActive
           && tail.report.size() == reportSize && next.report.size() == reportSize && tail.report[2] == next.report[2];
}

} // namespace

void ReportOutbox::push(OutgoingReport outgoing)
{
    if (queue_.empty() || !canMerge(queue_.back(), outgoing)) {
        queue_.push_back(std::move(outgoing));
        return;
    }
    auto& tail = queue_.back().report;
    const int sumX = readInt16(tail, 3) + readInt16(outgoing.report, 3);
    const int sumY = readInt16(tail, 5) + readInt16(outgoing.report, 5);
    const int tailX = std::clamp(sumX, -motionLimit, motionLimit);
    const int tailY = std::clamp(sumY, -motionLimit, motionLimit);
    writeInt16(tail, 3, tailX);
    writeInt16(tail, 5, tailY);
    if (tailX == sumX && tailY == sumY)
        return;
    writeInt16(outgoing.report, 3, sumX - tailX);
    writeInt16(outgoing.report, 5, sumY - tailY);
    queue_.push_back(std::move(outgoing));
}

OutgoingReport ReportOutbox::pop()
{
    OutgoingReport result = std::move(queue_.front());
    queue_.pop_front();
    return result;
}

} // namespace vidmira::mirakey
