#pragma once

#include "platform/bluetooth/BluetoothCentral.h"

#include <QByteArray>

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace vidmira::platform {

// The writes of one link on their way to the peer, for a stack that takes writes without
// response into a buffer of its own without bound and never says when they have gone out.
// A write counts as in flight until the peer is known to have it: every few writes without
// response one goes with response instead, and its answer tells that it and all before it
// have arrived (a link carries its writes in order). At most one write with response is out
// at a time, as the attribute protocol allows; writes after one that must wait, wait too,
// so that the order holds. The owner is asked to wait while `capacity` writes are in
// flight, so a fast producer holds its backlog itself, where it can merge it.
class WritePacer {
public:
    static constexpr std::size_t capacity = 8;
    // A write without response goes with response once this many are unconfirmed.
    static constexpr std::size_t confirmEvery = 4;

    // A write as it goes to the stack.
    struct Write {
        QByteArray value;
        bool withResponse = false;
        bool ownersResponse = false; // the owner asked for the response: its answer is the owner's
        bool operator==(const Write&) const = default;
    };

    // What an answer from the peer meant.
    struct Answer {
        bool ownersResponse = false; // hand the answer to the owner
        bool roomAgain = false;      // the owner had been asked to wait and may write again
    };

    // Writes without response are taken while this holds. A no notes that the owner waits.
    bool hasRoom();
    std::size_t inFlight() const;

    // Takes one of the owner's writes, to be handed out by take().
    void submit(const QByteArray& value, WriteType type);
    // The writes to hand to the stack now, in order.
    std::vector<Write> take();
    // The peer answered the write with response that is out (or refused it: either way it
    // has been dealt with). None when none was out.
    std::optional<Answer> answered();
    // The link ended: nothing is in flight any more.
    void reset();
    // Nothing can take writes on this link: the ones still waiting, which reset() drops.
    std::vector<Write> drop();

private:
    std::deque<Write> waiting_;
    std::size_t confirmedByOutstanding_ = 0; // issued, up to and with the write with response out
    std::size_t unconfirmed_ = 0;            // issued after it, or since the last answer
    bool outstanding_ = false;
    bool outstandingIsOwners_ = false;
    bool ownerWaits_ = false;
};

} // namespace vidmira::platform
