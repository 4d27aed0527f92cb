#pragma once
// The clipboard text this client asked the server for: answered, or given
// up at a deadline so that a late answer is dropped. Plain value; the
// backend keeps it under its clipboard mutex.

#include <chrono>

class RdpClipboardRequest {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Deadline{10000};

    enum class Answer { Taken, Late, Unrequested };

    void start(Clock::time_point now);
    // A format data response arrived; only a Taken one is used.
    Answer answer(Clock::time_point now);
    // True once, when a request still waited for passes its deadline.
    bool expire(Clock::time_point now);
    void reset();

private:
    bool waiting = false;
    bool expired = false;
    Clock::time_point startedAt;
};
