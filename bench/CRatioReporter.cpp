#include "CRatioReporter.h"

#include <cstdio>

void CRatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median, reported after the single runs, wins.
    for (const Run& run : runs) {
        if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
            mTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
}

void CRatioReporter::PrintRatio(const char* label, const char* measured, const char* reference) const
{
    const auto m = mTimes.find(measured);
    const auto r = mTimes.find(reference);
    if (m == mTimes.end() || r == mTimes.end() || r->second <= 0)
        return;
    std::printf("%s: %s / %s = %.3f\n", label, measured, reference, m->second / r->second);
}
