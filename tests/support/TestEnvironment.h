#pragma once
// Per-executable isolation for tests: a private HOME with XDG folders, so
// settings, the profile database and logs never touch the user's own.

#include <QApplication>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace TestEnvironment {

// Creates the private home and points HOME and the XDG variables at it.
// Must run before the QApplication is constructed; the folder lives until exit.
void isolateHome();
QString homePath();

// Clears every settings key of the application.
void clearSettings();

} // namespace TestEnvironment

// Like QTEST_MAIN, with an isolated home and the application's identity.
#define QUORVEL_TEST_MAIN(TestClass)                                   \
    int main(int argc, char **argv)                                    \
    {                                                                  \
        TestEnvironment::isolateHome();                                \
        QApplication app(argc, argv);                                  \
        QCoreApplication::setOrganizationName(QStringLiteral("Talvenor")); \
        QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                       \
        TestClass tc;                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                     \
        return QTest::qExec(&tc, argc, argv);                          \
    }
