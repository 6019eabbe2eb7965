#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

/// What every benchmark here shares: timing, medians, a measured path and its baseline run
/// alternately in one benchmark, and the figures printed together once all benchmarks have run.
namespace Bench {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename F> double millisecondsOf(F &&f)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::forward<F>(f)();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// Medians, in milliseconds, of a measured path and of its baseline.
struct Medians
{
    double subject = 0;
    double baseline = 0;
    double ratio() const { return baseline > 0 ? subject / baseline : 0; }
};

/// The medians of the subject's and the baseline's times, also shown as the benchmark's counters.
inline Medians medians(benchmark::State &state, const std::vector<double> &subjectMs,
                       const std::vector<double> &baselineMs)
{
    const Medians m{median(subjectMs), median(baselineMs)};
    state.counters["subject_ms"] = m.subject;
    state.counters["baseline_ms"] = m.baseline;
    state.counters["ratio"] = m.ratio();
    return m;
}

/// One benchmark iteration runs `subject` once and `baseline` once, their order swapped every
/// iteration so that neither always runs on the other's warm caches. Untimed, `prepare` runs just
/// before each run of the subject and `cleanup` just after each run of either. The iteration's time
/// is the subject's (use UseManualTime()).
template <typename S, typename B, typename P, typename C>
Medians interleave(benchmark::State &state, S &&subject, B &&baseline, P &&prepare, C &&cleanup)
{
    std::vector<double> subjectMs, baselineMs;
    for (auto _ : state) {
        const bool subjectFirst = subjectMs.size() % 2 == 0;
        double s = 0, b = 0;
        for (int step = 0; step < 2; ++step) {
            if ((step == 0) == subjectFirst) {
                prepare();
                s = millisecondsOf(subject);
            } else {
                b = millisecondsOf(baseline);
            }
            cleanup();
        }
        subjectMs.push_back(s);
        baselineMs.push_back(b);
        state.SetIterationTime(s / 1000);
    }
    return medians(state, subjectMs, baselineMs);
}

template <typename S, typename B, typename P>
Medians interleave(benchmark::State &state, S &&subject, B &&baseline, P &&prepare)
{
    return interleave(state, std::forward<S>(subject), std::forward<B>(baseline), std::forward<P>(prepare),
                      [] {});
}

template <typename S, typename B> Medians interleave(benchmark::State &state, S &&subject, B &&baseline)
{
    return interleave(
        state, std::forward<S>(subject), std::forward<B>(baseline), [] {}, [] {});
}

/// For a step a user repeats many times in a row, such as a step of a drag: each benchmark iteration
/// runs `runLength` steps of `subject` one after another and then as many of `baseline`, the order
/// swapped every iteration, with `cleanup` untimed after each step. The first step of each run comes
/// after the other side's steps and is left out, so every step counted follows one of its own kind,
/// with the caches as a real drag leaves them. The iteration's time is the mean of its subject steps.
template <typename S, typename B, typename C>
Medians alternateRuns(benchmark::State &state, int runLength, S &&subject, B &&baseline, C &&cleanup)
{
    std::vector<double> subjectMs, baselineMs;
    const auto run = [&](auto &&step, std::vector<double> &times) {
        double sum = 0;
        for (int i = 0; i < runLength; ++i) {
            const double ms = millisecondsOf(step);
            cleanup();
            if (i > 0) {
                times.push_back(ms);
                sum += ms;
            }
        }
        return runLength > 1 ? sum / (runLength - 1) : 0;
    };
    int iteration = 0;
    for (auto _ : state) {
        double s = 0;
        if (iteration++ % 2 == 0) {
            s = run(subject, subjectMs);
            run(baseline, baselineMs);
        } else {
            run(baseline, baselineMs);
            s = run(subject, subjectMs);
        }
        state.SetIterationTime(s / 1000);
    }
    return medians(state, subjectMs, baselineMs);
}

/// One line of the summary: what was measured, its value against its goal (the value must not
/// exceed it; 0 for a figure shown for information), and the measurements it came from.
struct Figure
{
    std::string what;
    double value;
    std::string unit;
    double goal;
    std::string detail;
};

/// The number of characters of UTF-8 `text`.
inline size_t characters(const std::string &text)
{
    return size_t(std::count_if(text.begin(), text.end(),
                                [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

inline std::vector<Figure> &figures()
{
    static std::vector<Figure> all;
    return all;
}

/// Records a figure; a benchmark run again replaces its earlier figure of the same name.
inline void addFigure(Figure figure)
{
    auto &all = figures();
    const auto same =
        std::find_if(all.begin(), all.end(), [&](const Figure &f) { return f.what == figure.what; });
    if (same != all.end())
        *same = std::move(figure);
    else
        all.push_back(std::move(figure));
}

inline std::string format(const char *pattern, double a, double b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

/// Medians of a ratio figure, for its detail.
inline std::string msDetail(const Medians &m)
{
    return format("%.3f ms / %.3f ms", m.subject, m.baseline);
}

/// Prints every figure; returns whether every figure with a goal met it.
inline bool printFigures()
{
    bool allMet = true;
    size_t width = 0;
    for (const Figure &f : figures())
        width = std::max(width, characters(f.what));
    if (!figures().empty())
        std::printf("\nFigures of this run (medians of interleaved runs):\n");
    for (const Figure &f : figures()) {
        const std::string what = f.what + std::string(width - characters(f.what), ' ');
        const std::string value = format("%.3f", f.value) + f.unit;
        std::string goal = "(for information)";
        if (f.goal > 0) {
            const bool met = f.value <= f.goal;
            allMet = allMet && met;
            goal = format("(goal <= %g", f.goal) + f.unit + (met ? ") met" : ") MISSED");
        }
        std::printf("  %s %12s  %-25s %s\n", what.c_str(), value.c_str(), goal.c_str(), f.detail.c_str());
    }
    std::fflush(stdout);
    return allMet;
}

} // namespace Bench
