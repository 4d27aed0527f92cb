#pragma once
// Clipboard text in the channel's format 13 (UTF-16LE with a terminating
// NUL), both ways. Pure functions; any thread.

#include <QByteArray>
#include <QString>

#include <cstdint>

// Code units from the start up to half the length or the first NUL.
QString parseClipboardText(const uint8_t *data, uint32_t length);

// The text's UTF-16LE code units followed by one NUL code unit.
QByteArray buildClipboardText(const QString &text);
