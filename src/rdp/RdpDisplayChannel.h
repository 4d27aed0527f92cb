#pragma once
// Display-control channel handler of an RDP session: learns the server's
// capabilities so that resizes can be sent. Installed by the backend when
// the channel connects; run on a channel thread of the library.

#include <freerdp/client/disp.h>

class RdpDisplayChannel {
public:
    static void attach(DispClientContext *context, void *backend);
    static UINT capabilities(DispClientContext *context, UINT32 maxMonitors, UINT32 maxFactorA, UINT32 maxFactorB);
};
