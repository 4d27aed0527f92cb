#pragma once
// Threads that capture glyph masks for VexoTermGlyphCache while the GUI
// thread captures its own share: a first flood of new glyphs (ideographs) is
// mostly FreeType loading each one. One set per process, started on first
// use, stopped with the application object. Each thread draws with its own
// copy of each font and hands back only values.

#include "terminal/VexoTermGlyphCache.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class VexoTermGlyphHelpers {
public:
    // Fewer new glyphs than this are not worth waking the threads.
    static constexpr qsizetype minimumBatch = 6;

    // The masks of some glyphs of one font.
    struct Job {
        quint64 font = 0; // a cache's id: its copy is made once per thread
        VexoTermGlyphCache::Twin twin;
        // What the copy must be, as the cache's own font says
        QString family;
        QString style;
        qreal pixelSize = 0;
        int weight = 0;
        bool italic = false;
        QRect box; // the cache's capture box
        bool antialiased = false;
        std::vector<quint32> glyphs;

        // Results, one per glyph (masks index into lists)
        std::vector<VexoTermGlyphCache::Mask> masks;
        std::vector<bool> usable;
        VexoTermGlyphCache::Lists lists;
        bool failed = false; // no copy of the font: nothing captured
    };

    // The threads, or null where there is no core to spare or no
    // application object. GUI thread.
    static VexoTermGlyphHelpers *instance();
    // How many threads instance() starts (the cores this process may run
    // on, less one, at most three); takes effect before the first call.
    static void setThreadCount(int count);

    int threadCount() const { return int(m_threads.size()); }

    // Hands the jobs to the threads, runs ownShare on this one meanwhile,
    // and returns when every job is done.
    void run(std::vector<Job> &jobs, const std::function<void()> &ownShare);

    explicit VexoTermGlyphHelpers(int count);
    ~VexoTermGlyphHelpers(); // stops and joins the threads

private:
    struct Shared;

    std::unique_ptr<Shared> m_shared;
    std::vector<std::thread> m_threads;
};
