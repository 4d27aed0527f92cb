#pragma once
// Splits a session's text output into text runs, SGR changes and
// erase-display commands for TerminalView, keeping an escape sequence cut off
// at the end of one chunk for the next. Owned by its view; GUI thread.

#include "terminal/TerminalPalette.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

// The colour and weight state that SGR sequences change.
struct SgrState {
    bool bold = false;
    bool foregroundSet = false;
    bool backgroundSet = false;
    QColor foreground;
    QColor background;
};

class AnsiOutputParser {
public:
    enum class Kind { Text, Sgr, EraseDisplay };
    struct Segment {
        Kind kind;
        QString text; // the characters for Text, the parameters for Sgr
    };

    // An unfinished CSI longer than this is abandoned: no real control
    // sequence comes near it, and holding it back would hide all output and
    // rescan an ever-growing tail on every call.
    static constexpr int maxPendingSequence = 1024;

    QList<Segment> parse(const QString &text);
    QString pending() const { return m_pending; }

    static QColor xtermColor(int index);
    static void applySgr(QStringView parameters, const TerminalPalette &palette, SgrState &state);

private:
    QString m_pending;
    // The previous chunk ended in a carriage return already shown as a line
    // break; a line feed opening this chunk completes that CR LF pair.
    bool m_afterCarriageReturn = false;
};
