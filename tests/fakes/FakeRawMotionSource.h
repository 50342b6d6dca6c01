#pragma once

#include "platform/pointer/RawMotionSource.h"

#include <memory>

namespace vidmira::testing {

// Raw motion the test sends itself, on its own thread; it can refuse to start.
class FakeRawMotionSource final : public platform::RawMotionSource {
public:
    struct Record {
        int starts = 0;
        int stops = 0;
        bool running = false;
        bool available = true;
        Handler handler;
    };

    explicit FakeRawMotionSource(std::shared_ptr<Record> record) : record_(std::move(record)) {}

    bool start(Handler handler) override
    {
        if (!record_->available)
            return false;
        ++record_->starts;
        record_->running = true;
        record_->handler = std::move(handler);
        return true;
    }

    void stop() override
    {
        ++record_->stops;
        record_->running = false;
    }

private:
    std::shared_ptr<Record> record_;
};

} // namespace vidmira::testing
