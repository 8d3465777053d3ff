// The minimax player's move against its floor: a bare search over two bit masks that visits
// the same positions in the same order and makes the same random draws, with nothing else.
// The positions visited from the empty board (549,946) are printed beside the speed as the
// search's fingerprint.

#include <benchmark/benchmark.h>

#include <vector>

#include "board/Common.h"
#include "board/StdState.h"
#include "players/TrainerPlayer.h"

namespace {

struct LineTable {
    bool wins[512];
    LineTable() {
        const unsigned lines[8] = {0007, 0070, 0700, 0111, 0222, 0444, 0421, 0124};
        for (unsigned m = 0; m < 512; ++m) {
            wins[m] = false;
            for (unsigned l : lines) wins[m] = wins[m] || (m & l) == l;
        }
    }
};
const LineTable kTable;

// Score for the side that owns `mine`, which is to move; one draw per non-terminal node.
template <bool kCount>
int floorSearch(unsigned mine, unsigned theirs, long long& visited) {
    int best = -10;
    // Lowest empty cell first, as the player visits them.
    for (unsigned empty = 0777 & ~(mine | theirs); empty != 0; empty &= empty - 1) {
        const unsigned bit = empty & (0u - empty);
        if (kCount) ++visited;
        const unsigned next = mine | bit;
        int score;
        if (kTable.wins[next]) {
            score = 1;
        } else if ((next | theirs) == 0777) {
            score = 0;
        } else {
            score = -floorSearch<kCount>(theirs, next, visited);
        }
        if (score > best) best = score;
    }
    rand15();
    return best;
}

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
    for (auto _ : state) benchmark::DoNotOptimize(trainer.getAction(&position));
}
// -1: the empty board; then a centre, a corner and an edge opening by the other side.
BENCHMARK(BM_GetAction)
    ->Arg(-1)
    ->Arg(4)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"opening"})
    ->Unit(benchmark::kMillisecond);

void BM_FloorEmptyBoard(benchmark::State& state) {
    seedRandom(1);
    long long visited = 1;  // the empty board itself
    floorSearch<true>(0, 0, visited);
    for (auto _ : state) benchmark::DoNotOptimize(floorSearch<false>(0, 0, visited));
    state.counters["positions"] = static_cast<double>(visited);
}
BENCHMARK(BM_FloorEmptyBoard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
