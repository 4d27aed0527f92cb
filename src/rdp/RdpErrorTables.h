#pragma once
// FreeRDP error codes and authentication reasons turned into the texts the
// session tab shows. Pure functions over tables; any thread.

#include <QString>

#include <cstdint>

QString errorMessageFor(uint32_t code);
QString errorDetailFor(uint32_t code);
bool isExpectedDisconnect(uint32_t code);
QString disconnectReasonFor(uint32_t code);
QString authReasonName(int reason);
