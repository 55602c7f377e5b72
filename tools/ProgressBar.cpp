#include "ProgressBar.h"

#include <cstring>

ProgressBar::ProgressBar(Style style, std::string work, bool writesFiles, FileCount filesWritten,
                         std::FILE* out, Clock clock)
    : style_(style),
      work_(std::move(work)),
      writesFiles_(writesFiles),
      filesWritten_(std::move(filesWritten)),
      out_(out),
      clock_(std::move(clock)),
      started_(clock_()),
      drawn_(started_) {}

ProgressBar::Style ProgressBar::StyleFor(const char* term) {
    return term != nullptr && std::strcmp(term, "dumb") == 0 ? Style::Plain : Style::Terminal;
}

void ProgressBar::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = clock_();
}

void ProgressBar::Update(unsigned long done, unsigned long total) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cleared_) return;
    const std::string before = Phase();
    recordsStarted_ = true;
    done_ = done;
    total_ = total;
    const auto now = clock_();
    // The last record is always drawn: the bar then stands at 100 % with the phase that follows.
    if (style_ == Style::Plain || Phase() != before || done == total ||
        now - drawn_ >= kRedrawInterval) {
        Draw(now);
    }
}

void ProgressBar::Tick() {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = clock_();
    if (!cleared_ && now - drawn_ >= kRedrawInterval) Draw(now);
}

void ProgressBar::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    cleared_ = true;
    if (!shown_) return;
    if (style_ == Style::Terminal) std::fputs("\r\033[K", out_);
    std::fflush(out_);
    shown_ = false;
}

std::string ProgressBar::Phase() const {
    if (!recordsStarted_) return "reading";
    if (done_ >= total_ && writesFiles_) return "writing files";
    return work_;
}

void ProgressBar::Draw(std::chrono::steady_clock::time_point now) {
    drawn_ = now;
    const double fraction = total_ == 0 ? 0.0 : static_cast<double>(done_) / total_;
    const int percent = static_cast<int>(fraction * 100);
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    const std::string phase = Phase();
    if (!recordsStarted_) {
        // No count yet: the input and the definitions are being read.
        if (style_ == Style::Plain) {
            if (lastPhase_ == phase) return;
            lastPhase_ = phase;
            std::fprintf(out_, "%s\n", phase.c_str());
        } else {
            std::fprintf(out_, "\r%.1fs %s\033[K", elapsed, phase.c_str());
        }
    } else if (style_ == Style::Plain) {
        // A line only when there is something new to say: the phase, or another tenth done.
        const int tenth = percent / 10;
        if (phase == lastPhase_ && tenth == lastTenth_) return;
        lastPhase_ = phase;
        lastTenth_ = tenth;
        std::fprintf(out_, "%s: %lu/%lu records %d%% %.1fs\n", phase.c_str(), done_, total_,
                     percent, elapsed);
    } else {
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(fraction * kWidth);
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
        bar[kWidth] = '\0';
        std::string shown = phase;
        if (phase == "writing files" && filesWritten_) {
            shown += " (" + std::to_string(filesWritten_()) + " so far)";
        }
        std::fprintf(out_, "\r[%s] %lu/%lu records %3d%% %.1fs %s\033[K", bar, done_, total_,
                     percent, elapsed, shown.c_str());
    }
    std::fflush(out_);
    shown_ = true;
}
