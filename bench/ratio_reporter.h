// Runs benchmark cases in rounds and reports ratios between them: each case runs once per
// round, the two sides of a pair next to each other, so that a burst of load on the shared
// machine falls on both alike. A ratio is ours over the peer's time within each round, printed
// as the median over the rounds with its range.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

constexpr int kBenchRounds = 9;

struct BenchCase
{
    std::string name;
    std::function<void(benchmark::State&)> body;
};

// Keeps each case's time of every round and prints, after the runs, one line per case (median
// and range of its time) instead of a line per run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // No colour codes: scripts read the ratio lines that follow the table.
    RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
            {
                if (m_times.find(run.run_name.function_name) == m_times.end())
                    m_order.push_back(run.run_name.function_name);
                m_times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
            }
    }

    void PrintTable() const
    {
        std::printf("%-32s %12s %25s\n", "case", "median ns", "range ns");
        for (const std::string& name : m_order)
        {
            std::vector<double> times = m_times.at(name);
            std::sort(times.begin(), times.end());
            std::printf("%-32s %12.0f %12.0f-%-12.0f\n", name.c_str(), median(times), times.front(),
                        times.back());
        }
    }

    // The median of a case's times over the rounds in ns, and its range; false when it did not
    // run. For a ratio against a fixed budget rather than a peer case.
    bool TimeOf(const std::string& name, double& median, double& lowest, double& highest) const
    {
        const auto found = m_times.find(name);
        if (found == m_times.end() || found->second.empty())
            return false;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        median = RatioReporter::median(times);
        lowest = times.front();
        highest = times.back();
        return true;
    }

    // "ratio <ours> vs <peer label>: <median> (<lowest>-<highest>)"; the first number is what
    // scripts read. Nothing when either side did not run.
    void PrintRatio(const std::string& ours, const std::string& peer,
                    const std::string& peerLabel) const
    {
        const auto a = m_times.find(ours);
        const auto b = m_times.find(peer);
        if (a == m_times.end() || b == m_times.end())
            return;
        std::vector<double> ratios;
        for (size_t i = 0; i < std::min(a->second.size(), b->second.size()); ++i)
            if (b->second[i] > 0)
                ratios.push_back(a->second[i] / b->second[i]);
        if (ratios.empty())
            return;
        std::sort(ratios.begin(), ratios.end());
        std::printf("ratio %s vs %s: %.2f (%.2f-%.2f)\n", ours.c_str(), peerLabel.c_str(),
                    median(ratios), ratios.front(), ratios.back());
    }

private:
    static double median(const std::vector<double>& sorted)
    {
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    std::vector<std::string> m_order;
    std::map<std::string, std::vector<double>> m_times; // by round
};

// Registers the cases once per round, the order reversed every other round so that neither
// side of a pair always runs first, and runs them with a short minimum time per run unless the
// command line sets one.
inline void runInRounds(int argc, char** argv, const std::vector<BenchCase>& cases,
                        RatioReporter& reporter)
{
    for (int round = 0; round < kBenchRounds; ++round)
    {
        std::vector<const BenchCase*> order;
        for (const BenchCase& c : cases)
            order.push_back(&c);
        if (round % 2)
            std::reverse(order.begin(), order.end());
        for (const BenchCase* c : order)
            benchmark::RegisterBenchmark(c->name.c_str(), c->body);
    }
    static char minTime[] = "--benchmark_min_time=0.1";
    std::vector<char*> args(argv, argv + argc);
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_min_time", 20) == 0;
    if (!given)
        args.push_back(minTime);
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
}
