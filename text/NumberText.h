#pragma once
// Numbers as text and back: integers (decimal, or hexadecimal after "$" or
// "0x"), plain decimal integers, floating values with either decimal
// separator, and measured results with a precision that follows the range.
// Pure functions; the decimal separator of the user's locale is passed in.

#include <stdexcept>
#include <string>

// Raised when a text does not convert to the number it should hold.
class TConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Standard text-to-integer rule shared by every integer conversion: optional
// leading blanks, an optional sign, then decimal digits or hex digits after
// "$" or "0x"; nothing may follow. False when the text is not such a number
// or does not fit 32 bits (hex up to FFFFFFFF wraps to negative).
bool TryStrToInt(const std::string& text, int& value);
// The same rule; throws TConversionError.
int StrToInt(const std::string& text);

// A grid or edit text as a decimal integer: optional leading blanks and sign,
// then decimal digits and nothing else. False when it does not convert.
bool TryParseDecimal(const std::string& text, long long& value);

// Whole text to a number with the given separator, then with "," and "."
// swapped once. Throws TConversionError.
long double Str2Float(const std::string& text, char decimalSeparator);
// Never throws; ok tells whether either attempt succeeded (0 otherwise).
long double Str2Float(const std::string& text, bool& ok, char decimalSeparator);

// Fixed-point text with 4/3/2/1 decimals for ranges <=10, <=100, <=1000, above.
std::string ResultTextForRange(double range, double value, char decimalSeparator);
// The text with every "." replaced by the decimal separator ("." when the
// separator is '\0').
std::string WithDecimalSeparator(std::string text, char decimalSeparator);
