// A console reporter that also keeps, per benchmark, the fastest repetition:
// on a shared machine the slower ones measure the neighbours too. The
// benchmark programs print their ratios from these times.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class FastestTimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            const double time = run.GetAdjustedRealTime();
            const auto known = times.find(name);
            if (known == times.end() || time < known->second)
                times[name] = time;
        }
    }

protected:
    std::map<std::string, double> times;
};
