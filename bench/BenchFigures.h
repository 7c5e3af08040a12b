#pragma once

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

// Figures the benchmarks report: timing statistics and this process's resident memory.
namespace BenchFigures {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double worst(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

// CPU time this thread has used, in milliseconds: unlike wall time it does not grow when other
// processes crowd the machine.
inline double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// CPU time all of this process's threads have used, in milliseconds: with work handed to worker
// threads, what the thread's own figure leaves out.
inline double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Resident memory of this process in megabytes.
inline double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// One measured step: its wall time and this thread's CPU time.
struct StepTiming
{
    double wallMs = 0;
    double cpuMs = 0;
};

// Wall and thread CPU time of one run of `step` (which may take in the work it leaves queued).
template <typename Step> StepTiming timedStep(Step&& step)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMilliseconds();
    step();
    return {timer.nsecsElapsed() / 1e6, threadCpuMilliseconds() - cpu};
}

// Median wall time and worst CPU time within the budget, the rule of the step budgets.
inline bool withinBudget(const std::vector<StepTiming>& runs, double budgetMs)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const StepTiming& run : runs) {
        wall.push_back(run.wallMs);
        cpu.push_back(run.cpuMs);
    }
    return median(wall) <= budgetMs && worst(cpu) <= budgetMs;
}

// Whether a benchmark's figures all met their budgets: each figure held to a budget is noted
// here, and main returns exitStatus(), so a run over any budget exits non-zero.
class BudgetVerdict
{
public:
    // Notes one figure; one over its budget is named on a line of its own. Returns `within`.
    bool check(bool within, const char* what)
    {
        if (!within) {
            m_missed = true;
            std::printf("  OVER BUDGET: %s\n", what);
        }
        return within;
    }
    // A figure against its upper bound.
    bool checkAtMost(double value, double budget, const char* what) { return check(value <= budget, what); }
    int exitStatus() const { return m_missed ? 1 : 0; }

private:
    bool m_missed = false;
};

// The program's one verdict.
inline BudgetVerdict& budgets()
{
    static BudgetVerdict verdict;
    return verdict;
}

// "what: median … ms (cpu …), worst … ms (cpu …) (budget N)" over the runs of one step, held to
// its budget by the rule of the step budgets (see withinBudget) in budgets(); whether it met it.
inline bool printStepTimings(const char* what, const std::vector<StepTiming>& runs, int budgetMs)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const StepTiming& run : runs) {
        wall.push_back(run.wallMs);
        cpu.push_back(run.cpuMs);
    }
    std::printf("%s: median %.2f ms (cpu %.2f), worst %.2f ms (cpu %.2f) (budget %d)\n", what, median(wall), median(cpu),
                worst(wall), worst(cpu), budgetMs);
    return budgets().check(withinBudget(runs, budgetMs), what);
}

} // namespace BenchFigures
