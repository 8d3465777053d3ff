#pragma once
// The players' names, as the end of every game prints them ("Fine gioco. Ha vinto: NAME") and
// as logs are read back. The Q-learning agent has two: the training runs call it "AI:QLearning",
// the games against a person "AI:Q-Learning"; the minimax player likewise.

namespace playernames {

constexpr const char* kSarsa = "AI:Sarsa";
constexpr const char* kQLearningInTraining = "AI:QLearning";
constexpr const char* kQLearningInGames = "AI:Q-Learning";
constexpr const char* kMinimaxInTraining = "Min-Max algorithm";
constexpr const char* kMinimaxInGames = "Min-Max";
constexpr const char* kRandom = "RandomPlayer";
constexpr const char* kPerson = "Umano";

}  // namespace playernames
