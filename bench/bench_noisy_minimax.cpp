// One move of the noisy minimax player at p = 0 (a lookup in the solved table) against one move of
// the minimax player (a lookup and a skip of the full search's draws), both from the empty
// board, and the one-time cost of solving the table that both read.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "analysis/NoisyMinimaxPlayer.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "players/Minimax.h"
#include "players/TrainerPlayer.h"

namespace {

void BM_NoisyMinimaxMove(benchmark::State& state) {
    analysis::NoisyMinimaxPlayer noisy("Noisy", 1, 0.0f);
    StdState empty(std::vector<char>(9, 0));
    seedRandom(1);
    minimax::solved();  // the one-time solve stays out of the timed loop
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(noisy.getAction(&empty));
}
BENCHMARK(BM_NoisyMinimaxMove);

void BM_TrainerMove(benchmark::State& state) {
    TrainerPlayer trainer("Min-Max", 1);
    StdState empty(std::vector<char>(9, 0));
    seedRandom(1);
    minimax::solved();
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(trainer.getAction(&empty));
}
BENCHMARK(BM_TrainerMove);

void BM_Solve(benchmark::State& state) {
    std::unique_ptr<minimax::SolvedTable> table(new minimax::SolvedTable);
    for ([[maybe_unused]] auto _ : state) {
        minimax::solve(*table);
        benchmark::DoNotOptimize(table->values[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Solve)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
