/*
 * Maps baud-rate codes 1..8 to the rates in kBaudRates and to their "<rate> baud" texts, and maps
 * them back. An unknown code or text falls back to code 5, rate 115200, except in BaudTextOfCode,
 * which gives empty text. Texts are matched against the generated ones, so only the exact form
 * matches.
 */
#include "text/BaudRates.h"

#include <algorithm>

namespace {

constexpr int kDefaultBaudCode = 5;  // 115200

// Index of one of the eight "<rate> baud" texts, -1 for any other text.
int IndexOfBaudText(const std::string& text) {
    for (int i = 0; i < kBaudCodeCount; ++i)
        if (text == BaudTextOfCode(i + 1)) return i;
    return -1;
}

}  // namespace

bool IsBaudRate(int rate) { return std::find(kBaudRates.begin(), kBaudRates.end(), rate) != kBaudRates.end(); }

int BaudRateOfCode(int code) {
    // Example: code 3 reads kBaudRates[2], 38400. Code 0 reads the default entry, 115200.
    return code >= 1 && code <= kBaudCodeCount ? kBaudRates[size_t(code - 1)] : kBaudRates[kDefaultBaudCode - 1];
}

std::string BaudTextOfCode(int code) {
    return code >= 1 && code <= kBaudCodeCount ? std::to_string(kBaudRates[size_t(code - 1)]) + " baud"
                                               : std::string();
}

int BaudCodeOfText(const std::string& text) {
    const int i = IndexOfBaudText(text);
    return i < 0 ? kDefaultBaudCode : i + 1;
}

// Rates are reached through the code, so an unknown text also gives 115200.
int BaudRateOfText(const std::string& text) { return BaudRateOfCode(BaudCodeOfText(text)); }

std::string BaudRatesText() {
    std::string text;
    for (int rate : kBaudRates) {
        if (!text.empty()) text += ' ';
        text += std::to_string(rate);
    }
    return text;
}
