#pragma once
// The program's own command line: --help and --version, answered without a
// display. Pure functions, any thread.

#include <QString>
#include <QStringList>

#include <optional>

struct CommandLineAnswer {
    enum Kind { Run, Help, Version, Error };
    Kind kind = Run;
    QString text; // standard output for Help and Version, standard error for Error
};

// arguments[0] is the program. Qt's own options (-platform, -style, ...) are
// errors here until QApplication has taken them out of the list.
CommandLineAnswer answerCommandLine(const QStringList &arguments, const QString &version);

// Prints the answer's text where it belongs; the exit code when the program
// should stop, nothing when it should go on.
std::optional<int> finishCommandLine(const CommandLineAnswer &answer);
