// A console reporter of the benchmarks that keeps each case's time, so that each benchmark can
// print its ratios after the table.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Keeps each case's median over the repetitions (or its single run when there is only one) so
// that the ratios printed after the table do not swing with one noisy run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // No colour codes: scripts read the ratio lines that follow the table.
    RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

    std::map<std::string, double> m_times;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_times[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                m_times[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // "ratio <ours> vs <peer>: <x>", when both ran.
    void PrintRatio(const std::string& ours, const std::string& peer) const
    {
        const auto o = m_times.find(ours);
        const auto p = m_times.find(peer);
        if (o != m_times.end() && p != m_times.end() && p->second > 0)
            std::printf("ratio %s vs %s: %.2f\n", ours.c_str(), peer.c_str(),
                        o->second / p->second);
    }
};

// Five repetitions with their aggregates unless the command line says otherwise, interleaved
// at random so that a burst of load on the shared machine falls on both sides of a pair.
// The result ends with a null entry, as argv does.
inline std::vector<char*> withDefaultRepetitions(int argc, char** argv)
{
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!given)
    {
        args.push_back(repetitions);
        args.push_back(aggregatesOnly);
        args.push_back(interleaved);
    }
    args.push_back(nullptr);
    return args;
}
