// The send gate wakes its waiters on the event they wait for: the gate
// opening, a notification, a stop request, or the deadline.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

#include "protocol/SendGate.h"

namespace {

using namespace std::chrono_literals;

// Polls cond for at most limit.
bool Eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct WakeCase {
    const char* name;
    // What the other thread does once the waiter is asleep.
    std::function<void(TSendGate&, std::stop_source&, std::atomic<bool>& flag)> act;
    bool expected;  // what the wait returns
};

TEST(SendGateTest, WaiterWakesOnTheEventItWaitsFor) {
    const WakeCase cases[] = {
        {"opened by store", [](TSendGate& g, std::stop_source&, std::atomic<bool>&) { g = true; }, true},
        {"opened by exchange",
         [](TSendGate& g, std::stop_source&, std::atomic<bool>&) {
             bool closed = false;
             g.compare_exchange_strong(closed, true);
         },
         true},
        {"flag changed, then notified",
         [](TSendGate& g, std::stop_source&, std::atomic<bool>& flag) {
             flag = true;
             g.Notify();
         },
         true},
        {"stop requested", [](TSendGate&, std::stop_source& s, std::atomic<bool>&) { s.request_stop(); },
         false},
    };
    for (const WakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSendGate gate(false);
        std::stop_source stop;
        std::atomic<bool> flag{false};
        std::atomic<bool> asleep{false};
        std::atomic<bool> returned{false};
        std::atomic<bool> result{false};
        // The deadline is far beyond the test's patience: only a wake-up
        // lets the waiter return.
        std::jthread waiter([&] {
            result = gate.WaitUntil(stop.get_token(), TSendGate::TClock::now() + 1h, [&] {
                asleep = true;  // looked once under the gate's lock, now goes to sleep
                return gate.load() || flag.load();
            });
            returned = true;
        });
        ASSERT_TRUE(Eventually([&] { return asleep.load(); }));
        c.act(gate, stop, flag);
        EXPECT_TRUE(Eventually([&] { return returned.load(); }));
        EXPECT_EQ(result.load(), c.expected);
        if (!returned) stop.request_stop();  // lets the thread end when the wake-up was lost
    }
}

TEST(SendGateTest, WaitOpenEndsAtTheDeadlineWithTheGateClosed) {
    TSendGate gate(false);
    EXPECT_FALSE(gate.WaitOpen({}, TSendGate::TClock::now() + 20ms));
    EXPECT_FALSE(gate.load());
}

TEST(SendGateTest, OpenGateAndPastEventsDoNotWait) {
    TSendGate gate(true);
    EXPECT_TRUE(gate.WaitOpen({}));  // no deadline: returns only because it is open
    const uint64_t seen = gate.Events();
    gate = false;
    EXPECT_TRUE(gate.WaitEventAfter(seen, {}));  // the closing came after seen
    EXPECT_FALSE(gate.WaitEventAfter(gate.Events(), {}, TSendGate::TClock::now() + 20ms));
}

TEST(SendGateTest, ReadsAndWritesLikeAnAtomicBool) {
    TSendGate gate;
    EXPECT_TRUE(gate);
    bool expected = true;
    EXPECT_TRUE(gate.compare_exchange_strong(expected, false));
    EXPECT_FALSE(gate.load());
    expected = true;
    EXPECT_FALSE(gate.compare_exchange_strong(expected, false));
    EXPECT_FALSE(expected);  // the gate's state
    gate.store(true);
    EXPECT_TRUE(gate.load());
}

}  // namespace
