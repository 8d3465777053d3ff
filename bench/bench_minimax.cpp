// The minimax player's move, the real search as the player runs it. Beside the time each run
// reports the number of positions that search visited (549,946 from the empty board), counted
// once by the same search outside the timed loop: the search's fingerprint.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "board/Common.h"
#include "board/StdState.h"
#include "players/Minimax.h"
#include "players/TrainerPlayer.h"

namespace {

std::vector<char> boardWith(int cell) {
    std::vector<char> cells(9, 0);
    if (cell >= 0) cells[cell] = 2;
    return cells;
}

void BM_GetAction(benchmark::State& state) {
    const int opening = static_cast<int>(state.range(0));
    TrainerPlayer trainer("Min-Max", 1);
    StdState position(boardWith(opening));
    seedRandom(1);
    std::uint64_t visited = 0;
    minimax::search(&position, /*maximizing=*/true, trainer.getSign(), &visited);
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(trainer.getAction(&position));
    state.counters["positions"] = static_cast<double>(visited);
}
// -1: the empty board; then a centre, a corner and an edge opening by the other side.
BENCHMARK(BM_GetAction)
    ->Arg(-1)
    ->Arg(4)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"opening"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
