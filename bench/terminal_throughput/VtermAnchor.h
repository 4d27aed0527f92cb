#pragma once
// The anchor of the throughput bench: libvterm's screen layer alone at
// 120x40, fed in 4096-byte chunks, with callbacks that only count.

#include <QByteArray>

struct AnchorResult {
    double seconds = 0;
    long damageCalls = 0;
    long pushedLines = 0;
};

// libvterm's screen layer as the anchor sets it up, counting into `counts`
// (which must outlive it); the caller frees it with vterm_free.
typedef struct VTerm VTerm;
VTerm *newCountingVterm(int rows, int columns, AnchorResult *counts);

AnchorResult runVtermAnchor(const QByteArray &data, int rows = 40, int columns = 120);
