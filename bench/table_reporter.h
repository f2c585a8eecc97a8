// A console reporter that also keeps every run's time in milliseconds by benchmark name (with
// repetitions the median, or the aggregate named `aggregate`; the name as registered, with its
// arguments but without "/min_time:...", "/iterations:...", "/repeats:..." and the time kind),
// for the tables of figures the benchmark programs print at the end.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <utility>
#include <string>
#include <vector>

class TableReporter : public benchmark::ConsoleReporter {
public:
    explicit TableReporter(std::string aggregate = "median") : aggregate_(std::move(aggregate)) {}
    std::map<std::string, double> ms;
    std::map<std::string, double> cpuMs; // the process's CPU time per iteration
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != aggregate_) continue;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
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

private:
    std::string aggregate_;
};
