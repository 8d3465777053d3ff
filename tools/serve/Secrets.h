#pragma once
// What must not be guessed, from the kernel's random source: the token that lets a browser in,
// and the ids of games. Nothing here is seeded, so no run's seed and no id seen tells another.

#include <cstddef>
#include <string>

namespace serve {

// `bytes` bytes from getrandom, as 2 * `bytes` lower-case hex digits. False, with `hex` empty,
// when the kernel gives none (a kernel without getrandom).
bool randomHex(std::size_t bytes, std::string& hex);

// Whether `given` equals `secret`, in a time that depends on their lengths only, so that the
// time of a refusal tells nothing of how much of a guess was right.
bool sameSecret(const std::string& given, const std::string& secret);

}  // namespace serve
