#pragma once
// The anchor of the throughput bench: libvterm's screen layer alone at
// 120x40, fed in 4096-byte chunks, with callbacks that only count.

#include <QByteArray>

struct AnchorResult {
    double seconds = 0;
    long damageCalls = 0;
    long pushedLines = 0;
};

AnchorResult runVtermAnchor(const QByteArray &data, int rows = 40, int columns = 120);
