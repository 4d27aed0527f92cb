#pragma once
// In-memory answer to the store's profile listing: SQLite's LIKE over
// case-folded UTF-8 keys and its byte-wise ordering of lower-cased ones,
// redone over loaded rows.
// Owned by ProfileStore; pure, any thread (one at a time).

#include "profiles/Profile.h"
#include "profiles/ProfileStore.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <memory>
#include <string_view>

namespace ProfileSearch {

// Whether SQLite reads these bytes back unchanged as characters: strictly
// valid UTF-8 without NUL (which ends a LIKE operand) and without U+FFFD,
// U+FFFE, U+FFFF (SQLite's decoder folds them, and bad sequences, into one).
bool isPlainUtf8(const QByteArray &bytes);

// The one case folding of the search, in memory and in SQL (the store's
// "casefold" function): Unicode simple case folding of UTF-8 text. ASCII
// comes back as SQLite's lower() gives it.
QByteArray foldCase(const QByteArray &utf8);

// SQLite's LIKE without ESCAPE on operands that are already lower-cased:
// "%" matches any run of characters, "_" exactly one, all else its own byte.
class LikePattern {
public:
    explicit LikePattern(const QByteArray &pattern);
    bool matches(const QByteArray &text) const;
    // The pattern without its enclosing "%", when nothing else is a wildcard.
    bool isPlainInfix() const { return m_plainInfix; }
    const QByteArray &infix() const { return m_infix; }

private:
    QByteArray m_pattern;
    QByteArray m_infix;
    bool m_plainInfix = false;
};

} // namespace ProfileSearch

class ProfileSearchIndex {
public:
    // Sort keys are the stored columns as SQLite's lower() gives them,
    // search keys as foldCase gives them (the same bytes for ASCII text).
    struct Row {
        Profile profile;
        QByteArray name;
        QByteArray host;
        QByteArray protocol;
        QByteArray foldedName;
        QByteArray foldedHost;
        QByteArray foldedTags;
        QByteArray foldedFolder;
        QByteArray foldedPort;
    };

    explicit ProfileSearchIndex(QList<Row> rows);

    // The rows "casefold(name) LIKE p OR casefold(host) LIKE p OR
    // casefold(tags) LIKE p OR casefold(folder_path) LIKE p OR casefold(port)
    // LIKE p" would give, with
    // `pattern` = casefold(p), in
    // the store's order for `sortOrder`; every row for a null pattern.
    // The profiles point into `index`, which the snapshot keeps alive.
    static ProfileSnapshot snapshot(const std::shared_ptr<const ProfileSearchIndex> &index,
                                    const QByteArray *pattern, int sortOrder);

private:
    const QList<int> &order(int sortOrder) const;
    // Row positions of the listing, in order.
    QList<int> positions(const QByteArray *pattern, int sortOrder) const;
    // Per row, whether its joined text contains `infix`.
    QList<bool> rowsContaining(std::string_view infix) const;

    QList<Row> m_rows;
    // Each row's name, host, tags, folder and port joined by NUL, which no plain
    // infix holds, the rows one after the other, each ended by NUL: one
    // buffer searched in one sweep. Row i starts at m_starts[i]; the last
    // entry is the buffer's size.
    QByteArray m_text;
    QList<qsizetype> m_starts;
    // Row positions per ordering, sorted on first use.
    mutable std::array<QList<int>, 3> m_orders;
};
