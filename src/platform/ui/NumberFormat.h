// Number formatting in the number format of the run (a setting: default the machine's locale,
// tests fix it). FormatN is the standard "N" pattern: group separators and a fixed number of
// decimals, in that format's symbols.
#pragma once

#include <string>

namespace Platform {

class NumberFormat {
public:
    // A locale name ("", the machine's; "C"; "de_DE.UTF-8"), or "invariant": "," groups of
    // three and "." decimals. False (and no change) when the locale is not installed.
    static bool Set(const std::string& name);
    static const std::string& Name();
    static std::string FormatN(double value, int decimals = 2);
};

}  // namespace Platform
