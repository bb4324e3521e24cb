#pragma once
// The eight baud rates of the sensors and their codes 1..8, as the baud-rate
// parameter stores them and the parameters grid shows them ("9600 baud").

#include <array>
#include <string>

constexpr int kBaudCodeCount = 8;
constexpr std::array<int, kBaudCodeCount> kBaudRates = {9600,   19200,  38400,  57600,
                                                        115200, 230400, 460800, 921600};

// True for one of the eight rates.
bool IsBaudRate(int rate);
// Rate of a baud-rate code 1..8; 115200 for any other code.
int BaudRateOfCode(int code);
// "9600 baud" ... "921600 baud" for codes 1..8; empty otherwise.
std::string BaudTextOfCode(int code);
// Code of one of the eight texts; 5 for any other text.
int BaudCodeOfText(const std::string& text);
// Rate of one of the eight texts; 115200 for any other text.
int BaudRateOfText(const std::string& text);
// The eight rates joined by blanks, for usage and error texts.
std::string BaudRatesText();
