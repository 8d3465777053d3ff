#pragma once
// The default recipe of the training loop (service/TrainLoop.h), which train, serve and
// every host of the loop share: what the learner plays against, who opens, how fast it learns,
// how often the table is checked and when to give up. Each choice says where it comes from;
// "measured" figures are bench/train_bench.py's over the seeds 1 to 20, from an empty table
// (median games to certification, and how many of the twenty certified tables win at least
// 97 % of their games against random play from the first seat and 90 % from the second). With
// every default: a median of 6,500 games, 9,000 at most, 20 of 20.
//
// - The opponent aims at the learner's weaknesses (analysis/SparringTrainer.h). After every
//   check it is handed the check's refutations (exact::refutations), the lines along which the
//   greedy policy can be forced to lose, and plays them: training against a best response to
//   the current policy, as fictitious play (Brown, 1951) and the double oracle method
//   (McMahan, Gordon and Blum, ICML 2003) do. A random or noisy opponent finds a losing line
//   only by chance: the noisy minimax player of earlier versions (noise 0.45, a coin for who opens,
//   checks every 500 games) needed a median of 31,250 games.
// - It refutes with probability kRefuteShare, not always: always refuting measured 6,000 games
//   but 17 of 20, the games crowding onto the refuted lines; 0.8 16 of 20, 0.6 alike.
// - Once the learner has given away value in a game (let a forced win go, thrown a draw away),
//   it plays best moves to the end, so that such a move is never paid by a lucky game. Without
//   that: 8,750 games and 16 of 20, the first seat down to 95.8 %.
// - Otherwise it plays a random move with probability kNoise and a best move else: the random
//   moves lead the learner into every position a random player can and teach it to win there,
//   the best moves keep its values honest. Measured: 0.45 10,250 games and 15 of 20, 0.6 7,000
//   and 19, 0.8 7,000 and 20, 1 (random play) 6,500 and 18, for the learner never explores and
//   keeps the first good move it finds.
// - The learner plays second in kSecondShare of the games: the first seat is learnt in a few
//   hundred games and stays within two points of its ceiling (99.48 % wins against random),
//   while the second (ceiling 91.64 %) is what certification and the 90 % wait for. Measured:
//   the program's coin (0.5) 10,250 games and 17 of 20, 0.8 7,000 and 19.
// - The learning rate is constant, as it should be against an opponent that changes with every
//   check (Sutton and Barto, "Reinforcement Learning: An Introduction", 2nd ed., section 2.5),
//   and lower than the program's 0.3: measured 0.1 9,500 games and 19 of 20, 0.3 7,000 and 19.
//   The discount stays the program's 0.8.
// - A check every kChunk games: the refutations are at most that old, and the certification
//   is seen to within that many games. Measured: every 250 games 5,875 and 18 of 20, every
//   1,000 8,000 and 20.
//
// So a user trades speed for robustness with --chunk (smaller is faster, with thinner margins
// against random play) and the noise of --opponent sparring:P; docs/tools.md says so.

namespace trainloop::recipe {

constexpr float kNoise = 0.7f;
constexpr float kRefuteShare = 0.7f;
constexpr float kSecondShare = 0.9f;
constexpr float kAlfa = 0.2f;
constexpr long long kChunk = 500;
// Games after which a run gives up when the table is still not certified.
constexpr long long kMostGames = 1000000;
// The text of the default opponent, as --opponent takes it.
constexpr const char* kOpponent = "sparring:0.7";

}  // namespace trainloop::recipe
