// XTest key presses and XShm window grabs for the latency harness.

#include "XProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A window may vanish or change size under a grab; Xlib's default handler
// would end the process, this one only lets the grab report failure.
bool g_xError = false;
int recordError(Display *, XErrorEvent *)
{
    // Xlib calls the handler while it reads from the server, so the flag is raised inside some
    // later Xlib call; grab() clears it before its request and reads it afterwards.
    g_xError = true;
    return 0;
}

}

XProbe::~XProbe()
{
    // The image goes first because XShmDetach still needs the open connection.
    releaseImage();
    if (m_display)
        XCloseDisplay(m_display);
}

bool XProbe::open(const std::string &display, int timeoutMs)
{
    // The limit counts only the sleeps: 10000 gives 201 attempts 50 ms apart, and 0 still gives
    // one.
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        m_display = XOpenDisplay(display.c_str());
        if (m_display) {
            XSetErrorHandler(recordError);
            break;
        }
        sleepMs(50);
    }
    int event = 0, error = 0, major = 0, minor = 0;
    return m_display && XTestQueryExtension(m_display, &event, &error, &major, &minor);
}

Window XProbe::searchTree(Window root, const std::string &title)
{
    Window parent = 0, unused = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, root, &unused, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char *name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(m_display, children[i], &name) && name) {
            // Viewable means mapped along with all its ancestors; target() needs that, since
            // XSetInputFocus raises an error on a window that is not viewable.
            if (title == name && XGetWindowAttributes(m_display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
        // Depth first: a window's own name is tried before its children's, and the first match
        // ends the loop at every level.
        if (!found)
            found = searchTree(children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

Window XProbe::findWindow(const std::string &title, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (Window w = searchTree(DefaultRootWindow(m_display), title))
            return w;
        sleepMs(50);
    }
    return 0;
}

bool XProbe::target(Window window)
{
    releaseImage();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return false;
    m_window = window;
    m_width = attributes.width;
    m_height = attributes.height;
    XRaiseWindow(m_display, window);
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    XSync(m_display, False);

    m_useShm = XShmQueryExtension(m_display);
    if (!m_useShm)
        return true;
    auto *info = new XShmSegmentInfo{};
    m_image = XShmCreateImage(m_display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr,
                              info, unsigned(m_width), unsigned(m_height));
    // bytes_per_line includes row padding; at 32 bits per pixel a 500 x 300 window takes 2000 *
    // 300 = 600,000 bytes.
    info->shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * m_height, IPC_CREAT | 0600);
    info->shmaddr = m_image->data = static_cast<char *>(shmat(info->shmid, nullptr, 0));
    info->readOnly = False;
    m_shm = info;
    XShmAttach(m_display, info);
    // The attach is only queued until this sync. Once the server holds the segment, IPC_RMID can
    // mark it: the kernel then frees it after the last detach, even when the process dies early.
    XSync(m_display, False);
    shmctl(info->shmid, IPC_RMID, nullptr);
    return true;
}

void XProbe::releaseImage()
{
    if (!m_image)
        return;
    auto *info = static_cast<XShmSegmentInfo *>(m_shm);
    XShmDetach(m_display, info);
    XDestroyImage(m_image);
    shmdt(info->shmaddr);
    delete info;
    // A null m_image makes a second call return at once, so target() and the destructor can both
    // call this.
    m_image = nullptr;
    m_shm = nullptr;
}

bool XProbe::grab(std::vector<uint32_t> &pixels)
{
    XImage *image = nullptr;
    if (m_useShm) {
        // An error left over from an earlier request must not fail this grab.
        g_xError = false;
        if (!XShmGetImage(m_display, m_window, m_image, 0, 0, AllPlanes) || g_xError)
            return false;
        image = m_image;
    } else {
        image = XGetImage(m_display, m_window, 0, 0, unsigned(m_width), unsigned(m_height), AllPlanes, ZPixmap);
        if (!image)
            return false;
    }
    const size_t bytes = size_t(image->bytes_per_line) * m_height;
    pixels.resize(bytes / 4);
    std::memcpy(pixels.data(), image->data, bytes);
    if (!m_useShm)
        XDestroyImage(image);
    return true;
}

void XProbe::press(unsigned long keysym)
{
    // No modifier is pressed, so only keysyms that a key types without Shift come out as asked.
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    // Flushing sends both events without waiting for a reply, so no extra round trip enters the
    // time that timeKey() measures.
    XFlush(m_display);
}
