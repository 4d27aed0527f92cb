#pragma once
// The events tool row and the collapsible events panel of a session tab,
// with the tab's event log behind them. Owned by its session tab; GUI thread.

#include "session/SessionEventLog.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

class SessionEventsPanel : public QWidget {
    Q_OBJECT
public:
    explicit SessionEventsPanel(bool expanded, QWidget *parent = nullptr);

    void appendEvent(const QString &message);
    bool isEventsPanelExpanded() const { return eventsPanelExpanded; }
    void setEventsPanelExpanded(bool expanded);
    void clearEvents();
    void copyEvents();
    void exportEvents();
    // Renders the whole filtered list again; appends do not need it.
    void refreshEventsView();

    const SessionEventLog &log() const { return events; }
    QToolButton *toggleButton() const { return toggle; }
    QLineEdit *filterField() const { return filterEdit; }
    QComboBox *severityChoice() const { return severityCombo; }
    QToolButton *exportButton() const { return exportBtn; }
    QToolButton *clearButton() const { return clearBtn; }
    QWidget *panel() const { return panelWidget; }
    QPlainTextEdit *eventsView() const { return view; }

signals:
    void eventsPanelVisibilityChanged(bool expanded);

private:
    void applyExpanded(bool expanded);
    void dropFirstVisibleLines(const QString &text);
    void showNewest();

    SessionEventLog events;
    bool eventsPanelExpanded = false;
    QToolButton *toggle = nullptr;
    QLineEdit *filterEdit = nullptr;
    QComboBox *severityCombo = nullptr;
    QToolButton *exportBtn = nullptr;
    QToolButton *clearBtn = nullptr;
    QWidget *panelWidget = nullptr;
    QPlainTextEdit *view = nullptr;
};
