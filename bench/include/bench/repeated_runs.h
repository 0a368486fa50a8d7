// What every ratio benchmark passes to Google Benchmark unless its caller chose otherwise: five
// runs of each benchmark with ours and the anchor in random turns, so that the best CPU time of
// each side can count and a shared host's load weighs on both alike; and the run kept on one CPU.
#pragma once

#include <sched.h>

#include <cstring>
#include <vector>

namespace mv::bench {

// Keeps the calling thread, and every thread it starts from now on, on the CPU it runs on: on a
// shared host two cores can differ by a fifth in speed for seconds at a time, and a side moved
// to the other one, or built on a thread that lands there, would be measured on another machine.
inline void keepToThisCpu() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
}

inline std::vector<char*> withRepeatedRuns(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char noAggregates[] = "--benchmark_report_aggregates_only=false";
  std::vector<char*> args(argv, argv + argc);
  bool chosen = false;
  for (int i = 1; i < argc; ++i) chosen |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  if (!chosen) args.insert(args.begin() + 1, {repetitions, interleave, noAggregates});
  return args;
}

}  // namespace mv::bench
