// A VexoTerm in a top-level window running one program, for the latency
// harness and the vttest screenshots; optionally a second one that floods.

#include "terminal/VexoTerm.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QScrollBar>
#include <QTimer>

namespace {

QPoint parsePoint(const QString &text)
{
    const QStringList xy = text.split(',');
    return {xy.value(0).toInt(), xy.value(1).toInt()};
}

// A terminal of exactly columns x rows cells at `at`, running program + arguments.
VexoTerm *openTerminal(const QString &title, QPoint at, int columns, int rows, const QStringList &command,
                       bool antialiased = false)
{
    auto *term = new VexoTerm;
    term->setAttribute(Qt::WA_DeleteOnClose);
    TerminalConfig config = term->config();
    config.enableLogging = false;
    config.audibleBell = false;
    config.visualBell = false;
    config.textAntialiasing = antialiased;
    term->setConfig(config);
    term->setWindowTitle(title);
    const QSize cell = term->cellSize();
    term->resize(columns * cell.width() + term->verticalScrollBar()->sizeHint().width(), rows * cell.height());
    term->move(at);
    term->show();
    term->setProgram(command.value(0));
    term->setArguments(command.mid(1));
    term->start();
    return term;
}

// Rewrites `path` with the emulator's screen text twice a second, so a
// screenshot can be checked against what libvterm holds.
void dumpScreenText(VexoTerm *term, const QString &path)
{
    auto *timer = new QTimer(term);
    QObject::connect(timer, &QTimer::timeout, term, [term, path] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        const int top = term->scrollbackLength();
        for (int row = 0; row < term->terminalRows(); ++row)
            file.write(term->rowText(top + row).toUtf8() + '\n');
    });
    timer->start(500);
}

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    // Not "title": the X11 platform plugin takes -title for itself.
    parser.addOption({"caption", "Window title.", "text", "vexoterm"});
    parser.addOption({"at", "Window position x,y.", "x,y", "0,0"});
    parser.addOption({"columns", "Columns.", "n", "80"});
    parser.addOption({"rows", "Rows.", "n", "24"});
    parser.addOption({"flood-at", "Also open a flooding terminal at x,y.", "x,y"});
    parser.addOption({"flood-columns", "Columns of the flooding terminal.", "n", "120"});
    parser.addOption({"flood-rows", "Rows of the flooding terminal.", "n", "22"});
    parser.addOption({"dump", "Keep the screen text in this file.", "path"});
    parser.addOption({"antialiasing", "textAntialiasing of the terminal: on or off.", "mode", "off"});
    parser.addPositionalArgument("command", "Program and arguments (after --).");
    parser.process(app);
    QStringList command = parser.positionalArguments();
    if (command.isEmpty())
        command = {"cat"};

    // Random hex lines without end: every row differs, so each scroll
    // repaints the whole flooding terminal.
    if (parser.isSet("flood-at"))
        openTerminal("qvb-flood", parsePoint(parser.value("flood-at")), parser.value("flood-columns").toInt(),
                     parser.value("flood-rows").toInt(), {"od", "-An", "-tx1", "-v", "-w40", "/dev/urandom"});
    VexoTerm *term = openTerminal(parser.value("caption"), parsePoint(parser.value("at")),
                                  parser.value("columns").toInt(), parser.value("rows").toInt(), command,
                                  parser.value("antialiasing") == "on");
    if (parser.isSet("dump"))
        dumpScreenText(term, parser.value("dump"));
    term->activateWindow();
    term->setFocus();
    QObject::connect(term, &VexoTerm::finished, &app, &QApplication::quit);
    return app.exec();
}
