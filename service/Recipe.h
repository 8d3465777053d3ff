#pragma once
// The default recipe of the training loop (service/TrainLoop.h), which train, serve and
// every host of the loop share: what the learner plays against, who opens, how fast it learns,
// how often the table is checked, where it explores and when to give up. A run ends at the
// best unbeatable player (analysis/BestUnbeatable.h): a table no opponent beats from either
// seat whose shares of wins against the uniformly random player are the best such a table can
// have, 191/192 moving first and 866/945 moving second. Each choice says where it comes from;
// "measured" figures are bench/train_bench.py's, from an empty table, as games to that end
// (median and most) over the seeds 1 to 20 and, where a choice is paid for by the rare seed,
// over 500 or 1,000 more (from seed 21, at most 100,000 games a run); a setting that is no
// option was measured with the loop rebuilt with that one setting changed. With every default:
// 20 of 20 at the best, a median of 6,000 games, 10,500 at most (certified after 6,000, at most
// 7,500); seeds 21 to 1,020: 1,000 of 1,000, median 6,500, 14,500 at most, one above 13,000.
//
// - The opponent aims at the learner's weaknesses (analysis/SparringTrainer.h). After every
//   check it is handed the check's refutations (exact::refutations), the lines along which the
//   greedy policy can be forced to lose, and plays them: training against a best response to
//   the current policy, as fictitious play (Brown, 1951) and the double oracle method
//   (McMahan, Gordon and Blum, ICML 2003) do. A random or noisy opponent finds a losing line
//   only by chance: the noisy minimax player of earlier versions (noise 0.45, a coin for who
//   opens, checks every 500 games) needed a median of 31,250 games to certify.
// - It refutes with probability kRefuteShare, not always, so that the games do not crowd onto
//   the refuted lines. Measured: never (0) 9,000 games, 17,000 at most, and 64 of 1,000 above
//   13,000; 0.5 6,000 and 9,500, 2 of 1,000 above 13,000 (27,500 at most); 0.9 6,000 and
//   9,500, 7 of 1,000 (18,000 at most).
// - Once the learner has played a move the best unbeatable player would not, it plays best
//   moves to the end of that game: a lexicographic target, the minimax value first and the
//   wins against random play second. After such a move the learner can at best draw; after a
//   best one it still wins whenever the random opponent errs; so the move of highest value is
//   a best unbeatable one whatever a draw is worth, as long as a win is worth more, and the
//   program's rewards and update rule serve unchanged: the trainer carries the target, as a
//   shaped opponent rather than a shaped reward. Punishing only the minimax value given away
//   (let a forced win go, thrown a draw away), as the recipe did while it stopped at
//   certification, leaves the learner to find the best of the drawing moves by the noise of
//   its games alone: a median of 12,500 games and 28,500 at most; seeds 21 to 1,020: 14,000,
//   528 above 13,000 and 47 above 30,000.
// - Otherwise it plays a uniformly random move (kNoise 1): the wins the target counts are
//   those against that very player, and the random moves lead the learner into every position
//   a random player can. The best moves of a lower noise slowed it: 0.85 6,500 games and 9,500;
//   seeds 21 to 520 7,000, 5 above 13,000; 0.7, the noise of the recipe that stopped at
//   certification, 7,500 and 16,000; seeds 21 to 520 8,000, 31 above 13,000.
// - Once a check finds the table unbeatable, the learner (analysis/ExploringLearner.h) plays a
//   random move with probability kExplore at the positions where that check found it giving
//   wins away. The Q-learning agent never explores, and a rarely reached position can keep a
//   move that gives wins away for good, the better move's value left where one early game put
//   it: without the exploration seed 14 never got there in 100,000 games, nor did one of the
//   seeds 21 to 1,020, and another took 81,000. Before certification it only slows the run down
//   (measured in a harness of the loop's classes over seeds 1 to 1,000: 7,000 games against 6,500
//   when it explores from the start); 0.1 to 0.3 measured alike there, 0.5 and 1 a longer tail.
// - The learner plays second in kSecondShare of the games: the first seat is learnt in a few
//   hundred games, while the second (ceiling 91.64 %) is what certification and the best wait
//   for. Measured: the program's coin (0.5) 9,500 games and 14,500; seeds 21 to 520 9,000 and
//   one above 30,000 (60,500); 0.8 6,000 and 9,000; seeds 21 to 520 6,500, 23,000 at most.
// - The learning rate is constant, as it should be against an opponent that changes with every
//   check (Sutton and Barto, "Reinforcement Learning: An Introduction", 2nd ed., section 2.5),
//   and lower than the program's 0.3: measured 0.1 9,250 games and 12,000; 0.3 6,000 and
//   15,000, seeds 21 to 520 one above 30,000. The discount stays the program's 0.8: 0.9 6,000
//   and 8,000 but 6 of the seeds 21 to 520 above 30,000; 1, where a quick win is worth no more
//   than a slow one, 19 of 20 (another 58,000 games) and 14 of the seeds 21 to 520 never.
// - A check every kChunk games: the refutations and the exploration are at most that old, and
//   the end is seen to within that many games. Measured: every 250 games 5,625 and 6,750 (seeds
//   21 to 520 5,500 and 10,500) but more seconds, twice the checks for fewer games (a median of
//   0.040 s a run against 0.033 s, seeds 1 to 20 side by side); every 1,000 7,000 and 9,000
//   (seeds 21 to 520 8,000, 19,000 at most) in 0.031 s.
//
// So a user trades games for seconds with --chunk, and speed for the end at certification with
// --until certified; docs/tools.md says so.

namespace trainloop::recipe {

constexpr float kNoise = 1.0f;
constexpr float kRefuteShare = 0.7f;
constexpr float kSecondShare = 0.9f;
constexpr float kAlfa = 0.2f;
constexpr long long kChunk = 500;
// Games after which a run gives up when the table is still not certified.
constexpr long long kMostGames = 1000000;
// The text of the default opponent, as --opponent takes it.
constexpr const char* kOpponent = "sparring:1";
// The learner's chance of a random move where a check that finds the table unbeatable finds it
// giving wins away.
constexpr float kExplore = 0.2f;

}  // namespace trainloop::recipe
