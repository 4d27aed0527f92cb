#pragma once
// When the newest wanted desktop size may go to the server as a monitor
// layout. Pure function of what the session thread knows; any thread.

#include <chrono>

struct RdpLayoutPacing {
    // The connection is active (not inside a deactivation-reactivation).
    bool sessionActive = false;
    // The last layout changed the desktop size, so the server owes a
    // reactivation and a repaint for it.
    bool layoutInFlight = false;
    // Since the last layout: the server reactivated at a new size, and a
    // frame arrived after that.
    bool serverReactivated = false;
    bool repainted = false;
    std::chrono::milliseconds sinceLastLayout{0};
};

// Gap between two layouts, as the library's own client keeps it.
inline constexpr std::chrono::milliseconds RdpLayoutGap{200};
// A layout the server neither reactivated nor repainted for within this
// time is not waited for any longer.
inline constexpr std::chrono::milliseconds RdpLayoutGiveUp{5000};

bool maySendLayout(const RdpLayoutPacing &pacing);
