#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The goal a figure is measured against: op "<=" or ">=" with its bound, or
// "-" and "-" for a figure that has none (kNoTarget).
struct CRatioTarget
{
    const char* op;
    const char* bound;
};

const CRatioTarget kNoTarget = {"-", "-"};

// The console table, plus each case's real time per iteration and its counters,
// kept so that main can print its figures after the run. Every figure goes out
// as one tab-separated line that scripts/bench.sh collects into its table:
//   qmv-ratio <case> <value> <unit> <reference> <op> <target>
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    CRatioReporter();

    void ReportRuns(const std::vector<Run>& runs) override;

    // Seconds per iteration of the case registered under that name; 0 when it
    // did not run. With repetitions, the median.
    double Time(const std::string& name) const;
    // A counter of that case; 0 when it did not run.
    double Counter(const std::string& name, const std::string& counter) const;
    // Whether a case stopped with an error: its figures are missing, so main
    // ends with a failure status.
    bool HadError() const;

    // measured / reference of two cases' times, when both ran.
    void PrintTimeRatio(const char* label, const std::string& measured, const std::string& reference,
                        const char* referenceLabel, CRatioTarget target) const;
    static void PrintFigure(const char* label, double value, const char* unit, const char* referenceLabel,
                            CRatioTarget target);

private:
    std::map<std::string, double> mSeconds;
    std::map<std::string, double> mCounters;
    bool mHadError = false;
};
