#pragma once
// A session tab's event entries, oldest first and capped, with the text and
// severity filters that decide what is shown. A plain value owned by the
// events panel; GUI thread.

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

class QDateTime;

enum class EventSeverity : int {
    Info = 0,
    Warning = 1,
    Error = 2,
};

EventSeverity classifyEventSeverity(const QString &message);

// "All" 0, "Warnings" 1, "Errors" 2 from the filter choice's text.
int severityFilterForText(const QString &choice);

struct SessionEvent {
    QString text;
    EventSeverity severity = EventSeverity::Info;
};

class SessionEventLog {
public:
    static constexpr int maximumEntries = 5000;

    // Appends "[time] message"; returns the oldest entry when it had to go.
    std::optional<SessionEvent> append(const QString &message, const QDateTime &time);
    void clear() { events.clear(); }

    // The filter text is kept trimmed; severity 0 shows everything.
    void setFilterText(const QString &text) { filterText = text.trimmed(); }
    void setSeverityFilter(int severity) { severityFilter = severity; }
    QString eventFilterText() const { return filterText; }
    int eventSeverityFilter() const { return severityFilter; }

    bool passes(const SessionEvent &event) const;
    QStringList visibleTexts() const;

    const std::deque<SessionEvent> &entries() const { return events; }
    const SessionEvent &last() const { return events.back(); }
    int size() const { return int(events.size()); }

private:
    std::deque<SessionEvent> events;
    QString filterText;
    int severityFilter = 0;
};
