/*
 * Draws an operation's progress under one mutex, since Update comes from the worker thread and
 * Tick from the waiting one. Start resets the clock. Update stores the counts and draws when the
 * phase changes, when the last record arrives or when the redraw interval has passed. Tick redraws
 * only by time. Draw picks the output from the phase: elapsed time alone while reading, then a
 * plain line at each new tenth or phase, or a bar redrawn in place. Clear stops all drawing for
 * good.
 */
#include "ProgressBar.h"

#include <cstring>

ProgressBar::ProgressBar(Style style, std::string work, bool writesFiles, FileCount filesWritten,
                         std::FILE* out, Clock clock)
    : m_style(style),
      m_work(std::move(work)),
      m_writesFiles(writesFiles),
      m_filesWritten(std::move(filesWritten)),
      m_out(out),
      m_clock(std::move(clock)),
      m_started(m_clock()),
      m_drawn(m_started) {}

ProgressBar::Style ProgressBar::StyleFor(const char* term) {
    // Only a TERM of exactly dumb gets plain lines; an unset TERM or any other value counts as a
    // terminal.
    return term != nullptr && std::strcmp(term, "dumb") == 0 ? Style::Plain : Style::Terminal;
}

void ProgressBar::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = m_clock();
}

void ProgressBar::Update(unsigned long done, unsigned long total) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // After Clear nothing is drawn, so text printed after the bar isn't overwritten.
    if (m_cleared) return;
    // The phase is taken before the counts change, so a change of phase is drawn at once.
    const std::string before = Phase();
    m_recordsStarted = true;
    m_done = done;
    m_total = total;
    const auto now = m_clock();
    // The last record is always drawn: the bar then stands at 100 % with the phase that follows.
    if (m_style == Style::Plain || Phase() != before || done == total ||
        now - m_drawn >= kRedrawInterval) {
        Draw(now);
    }
}

void ProgressBar::Tick() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto now = m_clock();
    if (!m_cleared && now - m_drawn >= kRedrawInterval) Draw(now);
}

void ProgressBar::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cleared = true;
    if (!m_shown) return;
    // On a terminal the cursor returns and the line is erased; plain lines stay.
    if (m_style == Style::Terminal) std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
    m_shown = false;
}

std::string ProgressBar::Phase() const {
    if (!m_recordsStarted) return "reading";
    if (m_done >= m_total && m_writesFiles) return "writing files";
    return m_work;
}

void ProgressBar::Draw(std::chrono::steady_clock::time_point now) {
    m_drawn = now;
    // With no total yet the fraction stays 0 instead of dividing by zero; 37 of 200 gives 0.185,
    // so 18 % and 5 of the 30 cells filled.
    const double fraction = m_total == 0 ? 0.0 : static_cast<double>(m_done) / m_total;
    const int percent = static_cast<int>(fraction * 100);
    const double elapsed = std::chrono::duration<double>(now - m_started).count();
    const std::string phase = Phase();
    if (!m_recordsStarted) {
        // No count yet: the input and the definitions are being read.
        if (m_style == Style::Plain) {
            if (m_lastPhase == phase) return;
            m_lastPhase = phase;
            std::fprintf(m_out, "%s\n", phase.c_str());
        } else {
            std::fprintf(m_out, "\r%.1fs %s\033[K", elapsed, phase.c_str());
        }
    } else if (m_style == Style::Plain) {
        // A line only when there is something new to say: the phase, or another tenth done.
        const int tenth = percent / 10;
        if (phase == m_lastPhase && tenth == m_lastTenth) return;
        m_lastPhase = phase;
        m_lastTenth = tenth;
        std::fprintf(m_out, "%s: %lu/%lu records %d%% %.1fs\n", phase.c_str(), m_done, m_total,
                     percent, elapsed);
    } else {
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(fraction * kWidth);
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
        bar[kWidth] = '\0';
        std::string shown = phase;
        if (phase == "writing files" && m_filesWritten) {
            shown += " (" + std::to_string(m_filesWritten()) + " so far)";
        }
        std::fprintf(m_out, "\r[%s] %lu/%lu records %3d%% %.1fs %s\033[K", bar, m_done, m_total,
                     percent, elapsed, shown.c_str());
    }
    std::fflush(m_out);
    m_shown = true;
}
