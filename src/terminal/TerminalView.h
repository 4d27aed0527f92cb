#pragma once
// Plain text view of a session's output for protocols without a terminal
// widget: appends text with SGR colours, turns keys into input for the
// backend and reports what fits. Owned by its session tab; GUI thread.

#include "terminal/AnsiOutputParser.h"
#include "terminal/TerminalPalette.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QTimer>

class TerminalView : public QTextEdit {
    Q_OBJECT
public:
    // Older lines are dropped by the document past this many blocks.
    static constexpr int maximumBlocks = 4000;
    // Each update that drops old lines re-lays out the whole document, so at
    // the cap output arriving within one display frame of the previous
    // update is gathered and shown with the next one.
    static constexpr int trimmedUpdateInterval = 16;

    explicit TerminalView(QWidget *parent = nullptr);

    static TerminalPalette paletteForName(const QString &name);
    void applyPalette(const TerminalPalette &palette);
    const TerminalPalette &terminalPalette() const { return m_palette; }

    void appendOutput(const QString &text);
    // Shows output gathered at the cap now; appendOutput schedules this itself.
    void flushOutput();
    bool hasQueuedOutput() const { return m_clearQueued || !m_queued.isEmpty(); }
    void setFontPointSize(int pointSize);

    QTextCharFormat insertionFormat() const { return m_insertionFormat; }
    SgrState sgrState() const { return m_sgr; }

public slots:
    // Also drops output not shown yet, which the clear would have removed.
    void clear();

signals:
    void inputGenerated(const QString &input);
    void terminalSizeChanged(int columns, int rows);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void rebuildInsertionFormat();
    void emitTerminalSize();
    void copySelection(const QString &selected);
    void queueText(const QString &text);
    bool shouldGatherOutput() const;

    struct QueuedRun {
        QString text;
        QTextCharFormat format;
    };

    TerminalPalette m_palette;
    AnsiOutputParser m_parser;
    SgrState m_sgr;
    QTextCharFormat m_insertionFormat;
    // Formats by colours and weight; output flips between a few of them.
    QHash<quint64, QTextCharFormat> m_formatCache;
    QList<QueuedRun> m_queued;
    qsizetype m_queuedLineBreaks = 0;
    bool m_clearQueued = false;
    QTimer m_flushTimer;
    QElapsedTimer m_lastFlush;
};
