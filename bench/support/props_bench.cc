// Building the property list the runner writes as launch properties: one
// pair per Param, so a package with many Params makes a long list. The time
// per pair should stay flat as the list grows.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/props.h"

namespace {

void BM_AddDynamicProperties(benchmark::State& state) {
  const auto pairs = static_cast<size_t>(state.range(0));
  std::vector<std::string> names;
  for (size_t i = 0; i < pairs; i++) names.push_back("param_" + std::to_string(i));
  const std::string value(40, 'v');
  for (auto _ : state) {
    PropsBuffer list;
    for (const std::string& name : names) addDynamicProperty(list, name.c_str(), value.c_str());
    benchmark::DoNotOptimize(propsLen(list));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_AddDynamicProperties)->RangeMultiplier(2)->Range(5000, 40000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
