#pragma once
// Plain text view of a session's output for protocols without a terminal
// widget: appends text with SGR colours, turns keys into input for the
// backend and reports what fits. Owned by its session tab; GUI thread.

#include "terminal/AnsiOutputParser.h"
#include "terminal/TerminalPalette.h"

#include <QTextCharFormat>
#include <QTextEdit>

class TerminalView : public QTextEdit {
    Q_OBJECT
public:
    // Older lines are dropped by the document past this many blocks.
    static constexpr int maximumBlocks = 4000;

    explicit TerminalView(QWidget *parent = nullptr);

    static TerminalPalette paletteForName(const QString &name);
    void applyPalette(const TerminalPalette &palette);
    const TerminalPalette &terminalPalette() const { return m_palette; }

    void appendOutput(const QString &text);
    void setFontPointSize(int pointSize);

    QTextCharFormat insertionFormat() const { return m_insertionFormat; }
    SgrState sgrState() const { return m_sgr; }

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

    TerminalPalette m_palette;
    AnsiOutputParser m_parser;
    SgrState m_sgr;
    QTextCharFormat m_insertionFormat;
};
