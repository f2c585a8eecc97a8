// A console reporter that also keeps every run's time in milliseconds by benchmark name (the
// median when repetitions run; "/min_time:..." and "/real_time" cut off), for the tables of
// figures the benchmark programs print at the end.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    std::map<std::string, double> cpuMs; // the process's CPU time per iteration
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            std::string name = r.benchmark_name();
            name = name.substr(0, name.find("/min_time:"));
            const size_t real = name.find("/real_time");
            if (real != std::string::npos) name = name.substr(0, real);
            ms[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
            cpuMs[name] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of a run, 0 when it did not run.
    double Get(const std::string& name) const
    {
        auto it = ms.find(name);
        return it == ms.end() ? 0.0 : it->second;
    }
    double GetCpu(const std::string& name) const
    {
        auto it = cpuMs.find(name);
        return it == cpuMs.end() ? 0.0 : it->second;
    }
};
