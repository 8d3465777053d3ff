#pragma once
// One game between the person at the console and a computer player (modes 1, 3 and 4).

#include <string>

void runInteractive(int mode, const std::string& fileName, float epsilon, float alfa, float delta);
