// Test helper: owns the clipboard of the X display it runs on with the
// text of a file, until it is killed. Qt hands a large text over in one
// piece, where xclip splits it.

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
    std::puts("owning");
    std::fflush(stdout);
    return app.exec();
}
