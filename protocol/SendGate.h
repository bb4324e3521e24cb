#pragma once
// The send gate: open while no request is outstanding. It reads and writes
// like an std::atomic<bool>, and it lets a thread sleep until the gate opens
// (or until the next gate event) instead of looking at it every millisecond.
//
// Every store and every Notify() is an event: it wakes all waiters so that
// they look at their condition again. A condition that reads other flags of
// the request cycle is therefore safe as long as those flags change before
// the gate is stored to (the answer decoders clear their flags first and
// reopen the gate last) or the changer calls Notify().

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

class TSendGate {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr TClock::time_point kNoDeadline = TClock::time_point::max();

    explicit TSendGate(bool open = true) : open_(open) {}
    TSendGate(const TSendGate&) = delete;
    TSendGate& operator=(const TSendGate&) = delete;

    bool load() const { return open_.load(); }
    operator bool() const { return load(); }

    void store(bool open) {
        {
            std::lock_guard<std::mutex> g(m_);
            open_.store(open);
            ++events_;
        }
        cv_.notify_all();
    }
    bool operator=(bool open) {
        store(open);
        return open;
    }
    // Like the atomic's: sets desired when the gate holds expected, else
    // copies the gate's state to expected. Closing the gate wakes nobody.
    bool compare_exchange_strong(bool& expected, bool desired) {
        bool done;
        {
            std::lock_guard<std::mutex> g(m_);
            done = open_.compare_exchange_strong(expected, desired);
            if (done) ++events_;
        }
        if (done && desired) cv_.notify_all();
        return done;
    }

    // Wakes the waiters to look at their conditions again (something they
    // wait for changed without the gate being stored to).
    void Notify() {
        {
            std::lock_guard<std::mutex> g(m_);
            ++events_;
        }
        cv_.notify_all();
    }

    // Count of gate events so far; a waiter that saw this value can wait for
    // "anything happened since" with WaitUntil.
    uint64_t Events() const {
        std::lock_guard<std::mutex> g(m_);
        return events_;
    }

    // Sleeps until the gate is open, stop is requested, or the deadline has
    // passed. True when the gate is open.
    bool WaitOpen(std::stop_token stop, TClock::time_point deadline = kNoDeadline) {
        return WaitUntil(stop, deadline, [this] { return open_.load(); });
    }

    // Sleeps until done() holds, stop is requested, or the deadline has
    // passed; done is looked at on every gate event. It runs under the
    // gate's lock: it must only read (atomics, Events()-free state).
    // Returns done().
    template <class Done>
    bool WaitUntil(std::stop_token stop, TClock::time_point deadline, Done done) {
        std::unique_lock<std::mutex> lock(m_);
        if (deadline == kNoDeadline) return cv_.wait(lock, stop, done);
        return cv_.wait_until(lock, stop, deadline, done);
    }

    // Sleeps until a gate event newer than seen (a value of Events()), stop,
    // or the deadline. True when such an event happened.
    bool WaitEventAfter(uint64_t seen, std::stop_token stop, TClock::time_point deadline = kNoDeadline) {
        return WaitUntil(stop, deadline, [this, seen] { return events_ != seen; });
    }

private:
    std::atomic<bool> open_;
    mutable std::mutex m_;
    std::condition_variable_any cv_;
    uint64_t events_ = 0;  // guarded by m_
};
