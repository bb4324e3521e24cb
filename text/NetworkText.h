#pragma once
// IP and MAC addresses as the edits of the Ethernet settings show them.

#include <array>
#include <string>

// Dotted IP text split from the right; entries -1 where not a number. False
// when the text has fewer than three dots (entries not reached keep their values).
bool IpTextToOctets(const std::string& text, std::array<int, 4>& out);
// The four octets joined with ".", an empty octet (-1) as nothing; empty
// when all four are empty.
std::string IpOctetsText(const std::array<int, 4>& octets);
// The twelve digit places of a MAC edit text "AA-AA-AA-AA-AA-AA" (a short
// text gives what it has).
std::string MacDigitsOfEditText(const std::string& editText);
// Digit place 1..12 -> position in the edit text (the dashes counted);
// other numbers unchanged.
int MacEditPositionOfDigit(int digit);
