#pragma once
// Hexadecimal digits and bytes as text: the sensors' addresses, parameter
// values and MAC octets all travel as two upper-case hexadecimal digits.

#include <cstdint>
#include <string>

// Value of one hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char c);
// Upper-case hexadecimal digit of 0..15; '0' for anything else.
char HexDigitChar(int value);
// The low byte of a value as two upper-case hexadecimal digits.
std::string HexByteText(unsigned value);
// A number in upper-case hexadecimal, at least two digits ("0A", "FF", "100").
std::string HexNumberText(unsigned value);
// The byte written by the first two characters of the text (a single digit
// is its own value); 0 when the text does not start with hexadecimal digits.
uint8_t HexByteOrZero(const std::string& text);
