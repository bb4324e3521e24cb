#pragma once
// Texts of socket errors as the Ethernet window and quorvis-cli show them.
// The texts are keyed by the classic socket error numbers (10004 ...
// 11004); a Linux errno is first mapped onto the number of the same meaning.

#include <cstdint>
#include <string>

// The text of a socket error number: "" for 0, the table's text for a number
// it names, otherwise "Other Winsock error (" + number + ")".
std::string GetErrorDesc(int code);

// The classic socket error number of a Linux errno (EADDRINUSE -> 10048,
// EACCES -> 10013, ETIMEDOUT -> 10060, ...); 0 for 0; -1 when there is none.
int SocketErrorCodeFromErrno(int errnoValue);

// The text of a failed socket call's errno: "" for 0, the text of its socket
// error number, or "Other socket error (" + errno + ")" when it maps to none.
std::string SocketErrorText(int errnoValue);

// The bind failed for lack of permission to use a port below 1024: what the
// operator can do about it (three ways out). executablePath names the
// program in the setcap command.
bool IsPrivilegedPortRefusal(int errnoValue, int port);
std::string PrivilegedPortHint(int port, const std::string& executablePath);
