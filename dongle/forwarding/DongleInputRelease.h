#pragma once

namespace vidmira {

// The dongle's side as the window sees it: releases every key and button held on the target.
class DongleInputRelease {
public:
    virtual ~DongleInputRelease() = default;
    virtual void releaseAllInputs() = 0;
};

// An inert stand-in until the dongle is wired in.
class NoDongleInputs final : public DongleInputRelease {
public:
    void releaseAllInputs() override {}
};

} // namespace vidmira
