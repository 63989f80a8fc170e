#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The console table, plus each benchmark's time per iteration kept so that
// main can print measured / reference ratios after the run.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void PrintRatio(const char* label, const char* measured, const char* reference) const;

private:
    std::map<std::string, double> mTimes;
};
