#pragma once
// The measured side of the throughput bench: a VexoTerm at 120x40 running
// `cat` of a file on a real pty, timed until the file's end marker is painted.

#include <QString>

struct WidgetResult {
    bool ok = false;
    double seconds = 0;
    long frames = 0;
    double longestStallMs = 0;
    QString error;
};

// `antialiased` sets the widget's textAntialiasing (SSH tabs have it on).
WidgetResult runWidget(const QString &file, const QString &endMarker, bool antialiased = false, int rows = 40,
                       int columns = 120);

// Resident memory of a VexoTerm whose 12,000-line scrollback is full at the
// given width; printed as key=value lines for the parent to read.
int runMemoryProbe(int columns);
