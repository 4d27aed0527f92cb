#pragma once
// The backend of protocols without an implementation (VNC and anything
// unknown): connecting fails with "not implemented", input is ignored.
// Lives on the tab's worker thread like every backend.

#include "sessioncore/SessionBackend.h"

class UnsupportedSessionBackend : public SessionBackend {
    Q_OBJECT
public:
    using SessionBackend::SessionBackend;

public slots:
    void connectSession(SessionConnectOptions options) override;
    void disconnectSession() override;
    void reconnectSession(SessionConnectOptions options) override;
    void sendInput(QString input) override;
    void confirmHostKey(bool trustHost) override;
    void updateTerminalSize(int columns, int rows) override;
};
