#pragma once
// A minimal raw termios client standing in for the program's serial port.

#include <chrono>
#include <string>

class PtyClient {
public:
    explicit PtyClient(const std::string& path);
    ~PtyClient();
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Raw 8-N-1 at the given rate.
    void SetSpeed(int baud);
    void Send(const std::string& bytes);
    // Reads until `count` bytes have arrived or the time is up.
    std::string ReadUntil(size_t count, std::chrono::milliseconds timeout);
    // Everything that arrives within the time.
    std::string ReadFor(std::chrono::milliseconds time);
    // Reads until `marker` has arrived (returns everything read) or the time is up.
    std::string ReadUntilMarker(const std::string& marker, std::chrono::milliseconds timeout);
    // Sends a request and reads the expected number of answer bytes.
    std::string Ask(const std::string& request, size_t answerSize,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
    // True when the read side reports the far end gone.
    bool HungUp(std::chrono::milliseconds timeout);

private:
    int fd_ = -1;
};
