/*
 * Shows session output as coloured text in a QTextEdit and sends user input out as a signal
 * instead of editing the document. Output goes through the parser into a queue of runs with one
 * format each; flushOutput() then inserts them, at once or after a short wait when the document is
 * at its block limit. Keys, pastes, drops and input method text end in inputGenerated. The
 * palette, the SGR state and the widget's font together decide the format of new text.
 */
#include "terminal/TerminalView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>

namespace {

struct KeyBinding {
    int key;
    Qt::KeyboardModifiers modifiers;
    // Decoded as Latin-1 up to the terminating zero, so an entry cannot contain a zero byte.
    const char *input;
};

// Copy (Ctrl+Shift+C) and paste (Ctrl+V) are handled before this table.
const KeyBinding keyBindings[] = {
    {Qt::Key_C, Qt::ControlModifier, "\x03"},
    {Qt::Key_D, Qt::ControlModifier, "\x04"},
    {Qt::Key_L, Qt::ControlModifier, "\x0c"},
    {Qt::Key_Tab, Qt::NoModifier, "\t"},
    {Qt::Key_Backspace, Qt::NoModifier, "\x7f"},
    {Qt::Key_Return, Qt::NoModifier, "\n"},
    {Qt::Key_Enter, Qt::NoModifier, "\n"},
    {Qt::Key_Left, Qt::NoModifier, "\x1b[D"},
    {Qt::Key_Up, Qt::NoModifier, "\x1b[A"},
    {Qt::Key_Right, Qt::NoModifier, "\x1b[C"},
    {Qt::Key_Down, Qt::NoModifier, "\x1b[B"},
};

const Qt::KeyboardModifiers copyModifiers = Qt::ControlModifier | Qt::ShiftModifier;

// The keypad flag only says where a key sits: keypad Enter and arrows count
// as the main ones.
Qt::KeyboardModifiers effectiveModifiers(const QKeyEvent *event)
{
    return event->modifiers() & ~Qt::KeypadModifier;
}

bool isCopy(const QKeyEvent *event)
{
    return event->key() == Qt::Key_C && effectiveModifiers(event) == copyModifiers;
}

bool isPaste(const QKeyEvent *event)
{
    return event->key() == Qt::Key_V && effectiveModifiers(event) == Qt::ControlModifier;
}

// Pressing Ctrl and Shift on the way to Ctrl+Shift+C must keep the selection.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// Modifiers must match exactly: Shift+Return finds no entry here, and keyPressEvent() sends the
// event's own text instead.
const KeyBinding *findBinding(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = effectiveModifiers(event);
    for (const KeyBinding &binding : keyBindings) {
        if (binding.key == event->key() && binding.modifiers == modifiers)
            return &binding;
    }
    return nullptr;
}

} // namespace

TerminalView::TerminalView(QWidget *parent)
    : QTextEdit(parent)
{
    // Read-only mode would hide the cursor and turn off input methods; the overridden handlers
    // keep typed text out of the document instead.
    setReadOnly(false);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    setContextMenuPolicy(Qt::NoContextMenu);
    setCursorWidth(2);
    document()->setMaximumBlockCount(maximumBlocks);

    applyPalette(paletteForName(QStringLiteral("Dark")));
    // The palette has to be applied before this, since the default colours are copied from it.
    m_sgr = SgrState{false, false, false, m_palette.foreground, m_palette.background};
    rebuildInsertionFormat();

    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &TerminalView::flushOutput);

    // Waits for the event loop, because nothing can be connected to the signal while the
    // constructor runs. With this view as context, the call is dropped if the view is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        moveCursor(QTextCursor::End);
        emitTerminalSize();
    });
}

// Ignores case and surrounding spaces; a name it does not know gives the dark palette.
TerminalPalette TerminalView::paletteForName(const QString &name)
{
    const QString key = name.trimmed().toLower();
    if (key == QLatin1String("light"))
        return TerminalPalette::light();
    if (key == QLatin1String("solarized dark"))
        return TerminalPalette::solarizedDark();
    return TerminalPalette::dark();
}

// Colours set by SGR survive the change, and only the defaults follow the new palette. Text
// already shown keeps the foreground it was inserted with.
void TerminalView::applyPalette(const TerminalPalette &palette)
{
    m_palette = palette;
    setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; }")
                      .arg(palette.background.name(), palette.foreground.name()));
    if (!m_sgr.foregroundSet)
        m_sgr.foreground = palette.foreground;
    if (!m_sgr.backgroundSet)
        m_sgr.background = palette.background;
    rebuildInsertionFormat();
}

void TerminalView::rebuildInsertionFormat()
{
    const QColor foreground = m_sgr.foregroundSet ? m_sgr.foreground : m_palette.foreground;
    // The foreground fills the upper 32 bits. Below it, bit 0 says that a background is set, bits
    // 1 to 24 hold its colour and bit 25 is bold. A black background thus gives 1 and no
    // background 0, while #0000ff gives 0x1ff. Since the key holds the colours themselves, a
    // palette change needs no clearing of the cache.
    const quint64 key = quint64(foreground.rgba()) << 32
        | (m_sgr.backgroundSet ? quint64(m_sgr.background.rgb() & 0xffffff) << 1 | 1 : 0)
        | (m_sgr.bold ? quint64(1) << 25 : 0);
    const auto cached = m_formatCache.constFind(key);
    if (cached != m_formatCache.cend()) {
        m_insertionFormat = *cached;
        return;
    }
    QTextCharFormat format;
    format.setForeground(foreground);
    if (m_sgr.backgroundSet)
        format.setBackground(m_sgr.background);
    QFont insertionFont = font();
    insertionFont.setBold(m_sgr.bold);
    format.setFont(insertionFont, QTextCharFormat::FontPropertiesAll);
    if (m_formatCache.size() >= 4096) // true colour output could grow it without end
        m_formatCache.clear();
    m_formatCache.insert(key, format);
    m_insertionFormat = format;
}

void TerminalView::appendOutput(const QString &text)
{
    if (text.isEmpty())
        return;
    // Segments are handled in stream order, so an SGR change affects only the text queued after
    // it.
    const QList<AnsiOutputParser::Segment> segments = m_parser.parse(text);
    for (const AnsiOutputParser::Segment &segment : segments) {
        switch (segment.kind) {
        case AnsiOutputParser::Kind::Text:
            queueText(segment.text);
            break;
        case AnsiOutputParser::Kind::Sgr:
            AnsiOutputParser::applySgr(segment.text, m_palette, m_sgr);
            rebuildInsertionFormat();
            break;
        case AnsiOutputParser::Kind::EraseDisplay:
            m_queued.clear(); // cleared before it was ever shown
            m_queuedLineBreaks = 0;
            // The document itself is emptied in flushOutput(), right before the new text goes in,
            // so both happen in one update.
            m_clearQueued = true;
            break;
        }
    }
    if (!hasQueuedOutput())
        return;
    if (shouldGatherOutput()) {
        // A running timer is left alone, so steady output cannot keep pushing the flush back. If
        // the last flush was 5 ms ago, the wait is 16 - 5 = 11 ms.
        if (!m_flushTimer.isActive())
            m_flushTimer.start(std::max<qint64>(0, trimmedUpdateInterval - m_lastFlush.elapsed()));
        return;
    }
    flushOutput();
}

void TerminalView::queueText(const QString &text)
{
    // Runs of equal format become one insertion.
    if (!m_queued.isEmpty() && m_queued.last().format == m_insertionFormat)
        m_queued.last().text += text;
    else
        m_queued.append({text, m_insertionFormat});
    // Each line break becomes a new block on insertion, so the sum tells shouldGatherOutput() how
    // far the document will grow.
    m_queuedLineBreaks += text.count(QLatin1Char('\n'));
}

bool TerminalView::shouldGatherOutput() const
{
    // No waiting when a clear is about to empty the document, when nothing has been flushed yet,
    // or when the interval has already passed.
    if (m_clearQueued || !m_lastFlush.isValid()
        || m_lastFlush.elapsed() >= trimmedUpdateInterval)
        return false;
    // With 3990 blocks, 10 queued breaks still fit and are shown at once; 11 make 4001, which
    // would drop a line, so they are gathered.
    return document()->blockCount() + m_queuedLineBreaks > maximumBlocks;
}

void TerminalView::flushOutput()
{
    m_flushTimer.stop();
    if (m_clearQueued) {
        m_clearQueued = false;
        // Qualified on purpose: this class's own clear() would also drop the queued text that is
        // about to be inserted.
        QTextEdit::clear();
    }
    if (m_queued.isEmpty())
        return;
    // One edit block per update, so layout and trimming run once for it.
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (const QueuedRun &run : std::as_const(m_queued))
        cursor.insertText(run.text, run.format);
    cursor.endEditBlock();
    m_queued.clear();
    m_queuedLineBreaks = 0;
    // The cursor now stands at the end without a selection, so new output ends any selection the
    // user had made.
    setTextCursor(cursor);
    ensureCursorVisible();
    // Started after the insertion, so the interval counts from the end of an update, however long
    // it took.
    m_lastFlush.start();
}

// The SGR state and the insertion format stay, so later text goes on in the colours in force.
void TerminalView::clear()
{
    m_queued.clear();
    m_queuedLineBreaks = 0;
    m_clearQueued = false;
    m_flushTimer.stop();
    QTextEdit::clear();
}

void TerminalView::setFontPointSize(int pointSize)
{
    // Zero or a negative size keeps the current font, but the terminal size is still reported.
    if (pointSize > 0) {
        QFont sized = font();
        sized.setPointSize(pointSize);
        setFont(sized);
    }
    emitTerminalSize();
}

void TerminalView::emitTerminalSize()
{
    const QFontMetrics metrics(font());
    // Both cell measures are at least 1, which keeps the divisions below valid for a font without
    // usable metrics. A viewport of 800 by 600 with cells of 8 by 16 gives 100 columns and 37
    // rows; the part row is not counted.
    const int spacing = metrics.lineSpacing() < 2 ? 1 : metrics.lineSpacing();
    const int advance = metrics.horizontalAdvance(QLatin1Char('M'));
    const int columnWidth = advance < 2 ? 1 : advance;
    const int rows = std::max(1, viewport()->height() / spacing);
    const int columns = std::max(1, viewport()->width() / columnWidth);
    emit terminalSizeChanged(columns, rows);
}

bool TerminalView::event(QEvent *event)
{
    // Keys this view sends to the session win over window shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isCopy(key) || isPaste(key) || findBinding(key)) {
            // Accepting the override makes Qt deliver the key as an ordinary press, so Ctrl+L
            // reaches keyPressEvent() even if a window shortcut uses it.
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    // Accepted whatever follows, so the key does not travel on to the parent widget. QTextEdit's
    // own handler is not called, which keeps typing out of the document.
    event->accept();
    if (isModifierKey(event->key()))
        return;
    // Read before the cursor moves, which ends the selection.
    const QString selected = textCursor().selectedText();
    moveCursor(QTextCursor::End);

    if (isCopy(event)) {
        copySelection(selected);
        return;
    }
    if (isPaste(event)) {
        const QString clip = QGuiApplication::clipboard()->text();
        if (!clip.isEmpty())
            emit inputGenerated(clip);
        return;
    }
    if (const KeyBinding *binding = findBinding(event)) {
        emit inputGenerated(QString::fromLatin1(binding->input));
        return;
    }
    // Other keys send the text Qt gives for them; a key without text, such as F1, sends nothing.
    if (!event->text().isEmpty())
        emit inputGenerated(event->text());
}

void TerminalView::copySelection(const QString &selected)
{
    // Copying without a selection leaves the clipboard as it was.
    if (selected.isEmpty())
        return;
    QString plain = selected;
    // selectedText() marks block ends with U+2029 and line breaks inside a block with U+2028;
    // other programs expect plain newlines.
    plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QGuiApplication::clipboard()->setText(plain);
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    moveCursor(QTextCursor::End);
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // Reported on every resize, so receivers can get the same columns and rows several times in a
    // row.
    emitTerminalSize();
}

void TerminalView::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    // New text follows a font change such as a zoom.
    if (event->type() == QEvent::FontChange) {
        // The cached formats carry the old font, which is not part of their key, so they must go
        // before the current format is rebuilt. Text already shown keeps its own font.
        m_formatCache.clear();
        rebuildInsertionFormat();
    }
}

// A source without text, such as an image alone, sends nothing.
void TerminalView::insertFromMimeData(const QMimeData *source)
{
    // Middle-click pastes and drops go to the session like typed text.
    if (source && source->hasText() && !source->text().isEmpty())
        emit inputGenerated(source->text());
}

// Only committed text is sent. Text still being composed is not drawn, since the base handler is
// not called.
void TerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty())
        emit inputGenerated(event->commitString());
    event->accept();
}
