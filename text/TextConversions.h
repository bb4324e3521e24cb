#pragma once
// Text and number conversions shared by the whole program. Pure functions;
// the decimal separator of the user's locale is passed in.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

class TConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Standard text-to-integer rule shared by every integer conversion: optional
// leading blanks, an optional sign, then decimal digits or hex digits after
// "$" or "0x"; nothing may follow. False when the text is not such a number
// or does not fit 32 bits (hex up to FFFFFFFF wraps to negative).
bool TryStrToInt(const std::string& text, int& value);

// Dotted IP text split from the right; entries -1 where not a number.
bool ConvertIPText2Num(const std::string& text, std::array<int, 4>& out);
// "AA-AA-AA-AA-AA-AA" -> twelve characters.
std::string ConvertTextMaskEdit(const std::string& maskText);
// Position 1..12 in the twelve-character text -> position in the edit text.
int ConvertPosMaskMACEdit(int pos);
// Value of one hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char c);
// First two characters as a hex byte. Malformed text gives 0.
uint8_t MyHex(const std::string& text);
// Whole text to a number with the given separator, then with "," and "."
// swapped once. Throws TConvertError.
long double Str2Float(const std::string& text, char decimalSeparator);
// Never throws; ok tells whether either attempt succeeded (0 otherwise).
long double Str2Float(const std::string& text, bool& ok, char decimalSeparator);
// Fixed-point text with 4/3/2/1 decimals for ranges <=10, <=100, <=1000, above.
std::string Result_withDiscrByRange(double range, double value, char decimalSeparator);
// "." and "," become the separator, which is returned.
char PointToComma(char& key, char decimalSeparator);
// Keyboard filters: a discarded key becomes '\0'.
void IntNumberCorrect(char& key);
void HexNumberCorrect(char& key);
// Delete key in a MAC mask edit: returns the new text (same length) and the
// caret as the handler leaves it; the caller then treats the key as a
// Right-arrow press, so the edit moves the caret on instead of deleting.
struct TMacDeleteResult { std::string text; int caret; };
TMacDeleteResult MacEditDelete(const std::string& text, int caret);

// Program version text "%d.%d.%d.%d" from the version compiled in.
std::string LongVersionToString(uint32_t ms, uint32_t ls);
void GetFileLongVersion(uint32_t& ms, uint32_t& ls);
std::string GetFileVersion();
