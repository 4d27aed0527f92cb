#pragma once
// Clipboard channel handlers of an RDP session: plain text both ways in
// format 13. Installed by the backend when "cliprdr" connects; run on the
// session thread or a channel thread of the library.

#include <freerdp/client/cliprdr.h>

class RdpSessionBackend;

class RdpClipboardChannel {
public:
    static void attach(CliprdrClientContext *context, RdpSessionBackend *backend);

    static UINT monitorReady(CliprdrClientContext *context, const CLIPRDR_MONITOR_READY *ready);
    static UINT serverFormatList(CliprdrClientContext *context, const CLIPRDR_FORMAT_LIST *list);
    static UINT serverFormatListResponse(CliprdrClientContext *context, const CLIPRDR_FORMAT_LIST_RESPONSE *response);
    static UINT serverFormatDataRequest(CliprdrClientContext *context, const CLIPRDR_FORMAT_DATA_REQUEST *request);
    static UINT serverFormatDataResponse(CliprdrClientContext *context, const CLIPRDR_FORMAT_DATA_RESPONSE *response);

private:
    static RdpSessionBackend *backendOf(CliprdrClientContext *context);
    // The channel's context while it is connected, else null.
    static CliprdrClientContext *liveChannel(RdpSessionBackend *backend);
};
