#pragma once

#include <QString>

#include <optional>

namespace vidmira {

// Remembers the last key it was told about, so that a line per frame is logged once per
// change of what it describes instead of at every frame.
class ChangeNote {
public:
    // True when key differs from the last one noted (and notes it).
    bool changed(const QString& key)
    {
        if (last_ == key)
            return false;
        last_ = key;
        return true;
    }
    void clear() { last_.reset(); }

private:
    std::optional<QString> last_;
};

} // namespace vidmira
