#pragma once
// The C callbacks FreeRDP calls on a session's instance: short statics that
// find the RdpSessionBackend through the context and forward to it. Private
// to the rdp module; run on the session thread (channel handlers possibly on
// a channel thread of the library).

#include <freerdp/client.h>
#include <freerdp/event.h>
#include <freerdp/freerdp.h>
#include <freerdp/graphics.h>

class RdpSessionBackend;

// The instance's context: the library's client context, then our pointer.
struct RdpClientContext {
    rdpClientContext common;
    RdpSessionBackend *backend;
};

// The registered pointer record: the library's pointer, then the shape
// converted to BGRA32.
struct RdpCursor {
    rdpPointer pointer;
    BYTE *pixels;
    UINT32 width;
    UINT32 height;
};

class RdpCallbacks {
public:
    static RdpSessionBackend *backendOf(rdpContext *context);

    // Installs the context size and the instance callbacks. The backend is
    // handed to the context-creation callback through a thread-local slot
    // that exists only for the duration of createContext.
    static void install(freerdp *instance);
    static bool createContext(freerdp *instance, RdpSessionBackend *backend);

    static BOOL contextNew(freerdp *instance, rdpContext *context);
    static void contextFree(freerdp *instance, rdpContext *context);
    static BOOL preConnect(freerdp *instance);
    static BOOL loadChannels(freerdp *instance);
    static BOOL postConnect(freerdp *instance);
    static void postDisconnect(freerdp *instance);

    static BOOL beginPaint(rdpContext *context);
    static BOOL endPaint(rdpContext *context);
    static BOOL desktopResize(rdpContext *context);

    static BOOL pointerNew(rdpContext *context, rdpPointer *pointer);
    static void pointerFree(rdpContext *context, rdpPointer *pointer);
    static BOOL pointerSet(rdpContext *context, rdpPointer *pointer);
    static BOOL pointerSetNull(rdpContext *context);
    static BOOL pointerSetDefault(rdpContext *context);
    static void registerPointer(rdpContext *context);

    static DWORD verifyCertificate(freerdp *instance, const char *host, UINT16 port, const char *commonName,
                                   const char *subject, const char *issuer, const char *fingerprint, DWORD flags);
    static DWORD verifyChangedCertificate(freerdp *instance, const char *host, UINT16 port,
                                          const char *commonName, const char *subject, const char *issuer,
                                          const char *newFingerprint, const char *oldSubject,
                                          const char *oldIssuer, const char *oldFingerprint, DWORD flags);
    static BOOL authenticate(freerdp *instance, char **username, char **password, char **domain,
                             rdp_auth_reason reason);

    static void channelConnected(void *context, const ChannelConnectedEventArgs *event);
    static void channelDisconnected(void *context, const ChannelDisconnectedEventArgs *event);
};
