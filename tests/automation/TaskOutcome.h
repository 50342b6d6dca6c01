#pragma once

#include "automation/ErrorDescription.h"
#include "platform/coro/MainTask.h"

#include <QString>

#include <optional>

namespace vidmira::tests {

// What a main-thread operation ended with: its value, or its error's description.
template <typename T>
struct TaskOutcome {
    std::optional<T> value;
    std::optional<QString> error;
    bool finished = false;
};

// Awaits task and records how it ended; keep the returned task alive until finished.
template <typename T>
platform::MainTask<> recordOutcome(platform::MainTask<T> task, TaskOutcome<T>& outcome)
{
    try {
        outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.error = errorDescription(std::current_exception());
    }
    outcome.finished = true;
}

} // namespace vidmira::tests
