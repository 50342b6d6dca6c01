#pragma once

#include <memory>
#include <string>

namespace vidmira::testing {

// A GL 3.3 core context on Mesa's surfaceless EGL platform: GL tests run without any
// display server. It is created unbound and may be made current on any one thread at a
// time (for instance a renderer's own thread).
class EglTestContext {
public:
    // Nothing, with the reason in error, when EGL or the context is not available.
    static std::unique_ptr<EglTestContext> create(std::string* error = nullptr);
    ~EglTestContext();
    EglTestContext(const EglTestContext&) = delete;
    EglTestContext& operator=(const EglTestContext&) = delete;

    bool makeCurrent();
    void doneCurrent();

private:
    EglTestContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

} // namespace vidmira::testing
