/*
 * Collects the benchmark library's results as they are reported, so that main can read back cases'
 * times and counters by name once the run ends, and formats the figure lines. ReportRuns must have
 * seen a case before Time, Counter or PrintTimeRatio can find it; a case that never reported reads
 * as 0.
 */
#include "CRatioReporter.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

// Colours only on a terminal: in a log their codes would stick to the ratio lines.
CRatioReporter::CRatioReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
{
}

void CRatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    // The base class prints the console table first, so the stored values never change what the
    // table shows.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // A failed run stores nothing, so Time for that case stays 0 and its ratios are left out.
        if (run.error_occurred) {
            mHadError = true;
            continue;
        }
        // With repetitions the median, reported after the single runs, wins.
        if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median")
            continue;
        const std::string& name = run.run_name.function_name;
        // Adjusted time is in the run's own unit; dividing by that unit's multiplier gives
        // seconds, e.g. 12 reported in milliseconds becomes 12 / 1000 = 0.012.
        mSeconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // Counters share one map, keyed "case/counter".
        for (const auto& counter : run.counters)
            mCounters[name + "/" + counter.first] = counter.second.value;
    }
}

double CRatioReporter::Time(const std::string& name) const
{
    const auto found = mSeconds.find(name);
    return found == mSeconds.end() ? 0.0 : found->second;
}

double CRatioReporter::Counter(const std::string& name, const std::string& counter) const
{
    const auto found = mCounters.find(name + "/" + counter);
    return found == mCounters.end() ? 0.0 : found->second;
}

bool CRatioReporter::HadError() const
{
    return mHadError;
}

void CRatioReporter::PrintTimeRatio(const char* label, const std::string& measured, const std::string& reference,
                                    const char* referenceLabel, CRatioTarget target) const
{
    const double m = Time(measured);
    const double r = Time(reference);
    // A case that is missing or failed reads as 0 here, and then no line is printed at all.
    if (m <= 0 || r <= 0)
        return;
    PrintFigure(label, m / r, "x", referenceLabel, target);
}

void CRatioReporter::PrintFigure(const char* label, double value, const char* unit, const char* referenceLabel,
                                 CRatioTarget target)
{
    // Ratios sit near 1 and need three places; differences in MB or kB one.
    const char* format = std::strcmp(unit, "x") == 0 ? "%.3f" : "%.1f";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    // Unit "x" prints three places, e.g. 1.0234 becomes "1.023".
    std::printf("qmv-ratio\t%s\t%s\t%s\t%s\t%s\t%s\n", label, text, unit, referenceLabel, target.op, target.bound);
    // Flushing now puts this line out before anything printed later.
    std::fflush(stdout);
}
