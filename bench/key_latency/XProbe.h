#pragma once
// X11 side of the latency harness: find a top-level window by title, press
// keys with XTest, and read the window's pixels through shared memory.

#include <cstdint>
#include <string>
#include <vector>

// Xlib stays out of this header: its macros (Bool, Status) break Qt's.
struct _XDisplay;
struct _XImage;
using Window = unsigned long;

class XProbe {
public:
    XProbe() = default;
    ~XProbe();
    XProbe(const XProbe &) = delete;
    XProbe &operator=(const XProbe &) = delete;

    // Connects to the display, retrying while a just-started server comes up.
    bool open(const std::string &display, int timeoutMs);
    // A viewable window whose name is `title`, 0 when none appears in time.
    Window findWindow(const std::string &title, int timeoutMs);
    // Focuses and raises the window and prepares the pixel grab for it.
    bool target(Window window);

    // Copies the target's pixels into `pixels`; false when the grab failed.
    bool grab(std::vector<uint32_t> &pixels);
    // Key down and up of the key that types `keysym`.
    void press(unsigned long keysym);

private:
    Window searchTree(Window root, const std::string &title);
    void releaseImage();

    _XDisplay *m_display = nullptr;
    Window m_window = 0;
    _XImage *m_image = nullptr;
    void *m_shm = nullptr;
    bool m_useShm = false;
    int m_width = 0;
    int m_height = 0;
};
