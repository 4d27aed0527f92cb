#pragma once
// Connection state shared by session tabs and backends; crosses queued
// connections under the meta-type name "SessionState".

#include <QMetaType>
#include <QString>

enum class SessionState : int {
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    Failed = 3,
};

Q_DECLARE_METATYPE(SessionState)

// "Disconnected", "Connecting", "Connected", "Failed"; "Unknown" otherwise.
QString sessionStateText(SessionState state);

// Registers "SessionState" and "SessionConnectOptions"; idempotent.
void registerSessionMetaTypes();
