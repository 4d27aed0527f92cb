#pragma once
// The in-tab password prompt: a label, a masked field, "Connect" and
// "Cancel". Owned by its session tab; GUI thread. Holds at most one pending
// answer callback; a new prompt cancels the one before.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class PasswordPromptRow : public QWidget {
    Q_OBJECT
public:
    // No value: the user cancelled (or a newer prompt replaced this one).
    using Callback = std::function<void(std::optional<QString>)>;

    explicit PasswordPromptRow(QWidget *parent = nullptr);

    void showPrompt(const QString &label, Callback callback);
    bool hasPendingCallback() const { return bool(pending); }

    QLabel *promptLabel() const { return label; }
    QLineEdit *passwordField() const { return field; }
    QPushButton *connectButton() const { return connectBtn; }
    QPushButton *cancelButton() const { return cancelBtn; }

private:
    void answer(bool accepted);

    QLabel *label = nullptr;
    QLineEdit *field = nullptr;
    QPushButton *connectBtn = nullptr;
    QPushButton *cancelBtn = nullptr;
    Callback pending;
};
