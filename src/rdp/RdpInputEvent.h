#pragma once
// One request for the session thread: input from the display widget, a
// resize or a local clipboard text. Values only; queued by the backend
// thread (and the display-control channel), drained by the session thread.

#include <QString>

#include <cstdint>

enum class RdpInputKind : int32_t {
    Key = 0,
    MouseMove = 1,
    MouseButton = 2,
    MouseWheel = 3,
    Resize = 4,
    ClipboardText = 5,
};

struct RdpInputEvent {
    RdpInputKind kind = RdpInputKind::Key;
    int32_t key = 0;
    uint32_t nativeScanCode = 0;
    QString text;
    bool pressed = false;
    int32_t modifiers = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t button = 0;
    int32_t deltaX = 0;
    int32_t deltaY = 0;
    int32_t width = 0;
    int32_t height = 0;
};
