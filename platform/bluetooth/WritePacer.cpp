#include "platform/bluetooth/WritePacer.h"

#include <utility>

namespace vidmira::platform {

bool WritePacer::hasRoom()
{
    if (inFlight() < capacity)
        return true;
    ownerWaits_ = true;
    return false;
}

std::size_t WritePacer::inFlight() const
{
    return waiting_.size() + confirmedByOutstanding_ + unconfirmed_;
}

void WritePacer::submit(const QByteArray& value, WriteType type)
{
    const bool owners = type == WriteType::withResponse;
    waiting_.push_back({value, owners, owners});
}

std::vector<WritePacer::Write> WritePacer::take()
{
    std::vector<Write> issued;
    while (!waiting_.empty()) {
        Write write = waiting_.front();
        // The write that makes the unconfirmed ones enough goes with response, when none is out.
        const bool asks = write.ownersResponse || (!outstanding_ && unconfirmed_ + 1 >= confirmEvery);
        if (asks && outstanding_)
            break; // one at a time; the rest keeps its place behind it
        waiting_.pop_front();
        if (asks) {
            write.withResponse = true;
            outstanding_ = true;
            outstandingIsOwners_ = write.ownersResponse;
            confirmedByOutstanding_ = unconfirmed_ + 1;
            unconfirmed_ = 0;
        } else {
            ++unconfirmed_;
        }
        issued.push_back(std::move(write));
    }
    return issued;
}

std::optional<WritePacer::Answer> WritePacer::answered()
{
    if (!outstanding_)
        return std::nullopt;
    outstanding_ = false;
    confirmedByOutstanding_ = 0;
    Answer answer;
    answer.ownersResponse = std::exchange(outstandingIsOwners_, false);
    if (ownerWaits_ && inFlight() < capacity) {
        ownerWaits_ = false;
        answer.roomAgain = true;
    }
    return answer;
}

std::vector<WritePacer::Write> WritePacer::drop()
{
    std::vector<Write> dropped(waiting_.begin(), waiting_.end());
    reset();
    return dropped;
}

void WritePacer::reset()
{
    waiting_.clear();
    confirmedByOutstanding_ = 0;
    unconfirmed_ = 0;
    outstanding_ = false;
    outstandingIsOwners_ = false;
    ownerWaits_ = false;
}

} // namespace vidmira::platform
