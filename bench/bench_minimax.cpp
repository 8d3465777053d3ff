// The minimax player's move as the player makes it (the solved game, the draws below the top
// skipped), beside the full search that visits the whole tree and gives the same move and
// draws. Each full-search row reports the number of positions that search visited (549,946
// from the empty board), counted once outside the timed loop: the search's fingerprint.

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
    TrainerPlayer trainer("Min-Max", 1);
    StdState position(boardWith(static_cast<int>(state.range(0))));
    seedRandom(1);
    minimax::solved();  // the one-time solve stays out of the timed loop
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(trainer.getAction(&position));
}

void BM_FullSearch(benchmark::State& state) {
    StdState position(boardWith(static_cast<int>(state.range(0))));
    seedRandom(1);
    std::uint64_t visited = 0;
    minimax::fullSearch(&position, /*maximizing=*/true, 1, &visited);
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(minimax::fullSearch(&position, /*maximizing=*/true, 1));
    }
    state.counters["positions"] = static_cast<double>(visited);
}

// -1: the empty board; then a centre, a corner and an edge opening by the other side.
BENCHMARK(BM_GetAction)
    ->Arg(-1)
    ->Arg(4)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"opening"})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FullSearch)
    ->Arg(-1)
    ->Arg(4)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"opening"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
