#pragma once
// The reader's count of consecutive failed receive attempts (a time-out, an
// error, or a datagram of the wrong size). One attempt waits at most 30 ms;
// from the 167th failure in a row (more than 5 s without a good datagram)
// every further failure is reported. A good datagram starts the count again.

inline constexpr int kReceiveTimeoutMs = 30;
inline constexpr int kQuietLineMs = 5000;

inline constexpr const char* kWaitingExceededText = "UDP packet waiting interval has been exceeded";
inline constexpr const char* kChecksumMismatchText = "CRC mismatch";
inline constexpr const char* kUnknownErrorText = "Unknown error";
inline constexpr const char* kTimedOutErrorText = "Connection timed out";

class TReceiveFailures {
public:
    // One more failure; true when it is to be reported.
    bool Fail() {
        ++count_;
        return count_ * kReceiveTimeoutMs > kQuietLineMs;
    }
    void Reset() { count_ = 0; }
    int Count() const { return count_; }

private:
    int count_ = 0;
};
