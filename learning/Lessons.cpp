/*
 * Chains the Lessons living on one thread through `previous`, so that note() reaches only the
 * innermost.
 */
#include "learning/Lessons.h"

namespace learning {

namespace {

thread_local Lessons* gLessons = nullptr;

}  // namespace

Lessons::Lessons() : previous(gLessons) { gLessons = this; }

Lessons::~Lessons() { gLessons = previous; }

void note(const Update& update) {
    if (gLessons) gLessons->kept.push_back(update);
}

}  // namespace learning
