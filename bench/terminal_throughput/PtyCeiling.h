#pragma once
// A ceiling for the widget run: libvterm with the anchor's counting callbacks
// fed by the same PtyProcess and `cat` the widget reads, without a widget.

#include <QString>

// Seconds from starting the child to the chunk that completes the end
// marker; negative if the marker never came.
double runPtyCeiling(const QString &file, const QByteArray &endMarker, int rows = 40, int columns = 120);
