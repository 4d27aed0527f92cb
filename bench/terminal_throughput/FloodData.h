#pragma once
// The six kinds of terminal output the throughput bench floods with, built
// from a fixed seed so every run and every machine sees the same bytes.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace FloodData {

QStringList kinds();
// About `size` bytes of the given kind; lines end in "\r\n" so the bytes
// mean the same to libvterm fed directly and through a raw pty.
QByteArray generate(const QString &kind, qsizetype size);

}
