#pragma once

#include <clocale>
#include <locale>
#include <string>

namespace vidmira::testing {

// Switches the C and C++ locales to German for one test, as a user's environment would,
// and restores them afterwards. available() is false when the machine lacks the locale.
class GermanLocale {
public:
    GermanLocale()
    {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        previous_ = previous ? previous : "C";
        available_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (available_)
            std::locale::global(std::locale("de_DE.UTF-8"));
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, previous_.c_str());
        std::locale::global(std::locale::classic());
    }
    bool available() const { return available_; }

private:
    std::string previous_;
    bool available_ = false;
};

} // namespace vidmira::testing
