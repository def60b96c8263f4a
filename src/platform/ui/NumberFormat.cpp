/*
 * Formats numbers with the separators of one process-wide format. Current creates that format on
 * first use from the machine's locale, and Set replaces it. FormatN copies it under the lock, so
 * the formatting itself runs without holding g_Mutex.
 */
#include "platform/ui/NumberFormat.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <locale>
#include <mutex>

namespace Platform {
namespace {

struct Symbols {
    std::string name = "invariant";
    char decimal = '.';
    std::string group = ",";
    // One char of value 3, meaning groups of three digits, not the text "3".
    std::string grouping = "\3";
};

std::mutex g_Mutex;

Symbols& Current() {
    static Symbols symbols = [] {
        Symbols s;
        try {
            std::locale machine("");
            auto& np = std::use_facet<std::numpunct<char>>(machine);
            s.name = "";
            s.decimal = np.decimal_point();
            s.group = std::string(1, np.thousands_sep());
            s.grouping = np.grouping();
        } catch (const std::exception&) {
            // no usable machine locale: keep the invariant format
        }
        return s;
    }();
    return symbols;
}

}  // namespace

bool NumberFormat::Set(const std::string& name) {
    std::lock_guard lock(g_Mutex);
    Symbols s;
    if (name != "invariant") {
        // An unknown locale name throws. Only the local s has been touched by then, so the format
        // in use stays.
        try {
            std::locale loc(name.c_str());
            auto& np = std::use_facet<std::numpunct<char>>(loc);
            s.name = name;
            s.decimal = np.decimal_point();
            s.group = std::string(1, np.thousands_sep());
            s.grouping = np.grouping();
        } catch (const std::exception&) {
            return false;
        }
    }
    Current() = s;
    return true;
}

const std::string& NumberFormat::Name() { return Current().name; }

std::string NumberFormat::FormatN(double value, int decimals) {
    Symbols s;
    {
        std::lock_guard lock(g_Mutex);
        s = Current();
    }
    char buffer[64];
    // The sign is dropped here and decided after rounding. Splitting at '.' below relies on the C
    // library's numeric locale using that decimal point.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value));
    std::string digits(buffer);
    size_t point = digits.find('.');
    std::string whole = digits.substr(0, point), fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    // Group from the right as numpunct::grouping says: each char is a group size, the last repeats.
    std::string grouped;
    size_t pos = whole.size();
    size_t gi = 0;
    int size = s.grouping.empty() ? 0 : static_cast<unsigned char>(s.grouping[0]);
    while (pos > 0) {
        // A size of zero or CHAR_MAX ends the grouping. Stopping when the size reaches the
        // remaining digits keeps "123" from becoming ",123".
        if (size <= 0 || size == CHAR_MAX || static_cast<size_t>(size) >= pos) {
            grouped.insert(0, whole.substr(0, pos));
            break;
        }
        // With groups of three, "1234567" yields ",567", then ",234", then the remaining "1":
        // "1,234,567".
        grouped.insert(0, s.group + whole.substr(pos - size, size));
        pos -= size;
        // At the last size gi stops advancing, so that size repeats: sizes 3 then 2 give
        // "12,34,567".
        if (gi + 1 < s.grouping.size()) size = static_cast<unsigned char>(s.grouping[++gi]);
    }
    // Tests the rounded digits, so -0.001 with two decimals gives "0.00" without a minus sign.
    bool negative = std::signbit(value) && std::stod(digits) != 0.0;
    std::string out = negative ? "-" : "";
    out += grouped;
    if (decimals > 0) out += s.decimal + fraction;
    return out;
}

}  // namespace Platform
