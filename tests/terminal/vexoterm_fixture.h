#pragma once
// Shared by the VexoTerm tests: a fake child that records what the widget
// writes, and a widget subclass that uses it, sized in whole cells. No
// Q_OBJECT: neither adds signals or slots, and headers here are not moc'd.

#include "terminal/PtyProcess.h"
#include "terminal/VexoTerm.h"

#include <QPointer>
#include <QScrollBar>
#include <QTest>

class FakePty : public PtyProcess {
public:
    using PtyProcess::PtyProcess;
    using PtyProcess::start;

    bool start(const QSize &size) override
    {
        startedWith = size;
        ++startCount;
        return startResult;
    }
    bool write(const QByteArray &data) override
    {
        if (refuseWrites)
            return false;
        written += data;
        return true;
    }
    void resize(const QSize &size) override { lastSize = size; }
    void kill() override { ++killCount; }
    bool isRoot() const override { return root; }
    QString foregroundProcessName() const override { return QStringLiteral("fakesh"); }

    QByteArray written;
    QSize startedWith;
    QSize lastSize;
    int startCount = 0;
    int killCount = 0;
    bool startResult = true;
    bool root = false;
    bool refuseWrites = false; // as a child that stopped reading
};

class TestTerm : public VexoTerm {
public:
    explicit TestTerm(QWidget *parent = nullptr)
        : VexoTerm(parent)
    {
        TerminalConfig c = config();
        c.enableLogging = false;
        setConfig(c);
    }

    // Changes the configuration in place, e.g.
    // term.configure([](TerminalConfig &c) { c.maxScrollback = 20; });
    template<typename Change>
    void configure(Change change)
    {
        TerminalConfig c = config();
        change(c);
        setConfig(c);
    }

    // Shows the widget at exactly columns x rows cells (plus the scroll
    // bar); a hidden widget gets its resize event only when shown.
    void resizeCells(int columns, int rows)
    {
        show();
        const int bar = verticalScrollBar()->isHidden() ? 0 : verticalScrollBar()->sizeHint().width();
        resize(columns * cellSize().width() + bar, rows * cellSize().height());
    }

    // Starts a fake child and returns it.
    FakePty *startFake()
    {
        setProgram(QStringLiteral("fakesh"));
        start();
        return pty();
    }

    FakePty *pty() const { return created.isEmpty() ? nullptr : created.last().data(); }

    void feed(const QByteArray &bytes) { onPtyReadyRead(bytes); }

    // Cell rectangle in widget / device-independent image coordinates.
    QRect cellRect(int viewRow, int column) const
    {
        return QRect(column * cellSize().width(), viewRow * cellSize().height(),
                     cellSize().width(), cellSize().height());
    }

    QList<QPointer<FakePty>> created;

protected:
    PtyProcess *createPty() override
    {
        auto *fake = new FakePty(this);
        created.append(fake);
        return fake;
    }
};

// Feeds lines "<prefix><i>" for i in [0, count), each ended by CR LF.
inline QByteArray numberedLines(int count, const char *prefix = "line")
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(prefix) + QByteArray::number(i) + "\r\n";
    return out;
}
