#pragma once
// The data file's outcomes (storage/Outcome.h) in the words of trisolo-tools and its page:
// English, one line each, names escaped as the tool shows them; the commands say them after
// "trisolo-tools CMD: ".

#include <string>

#include "storage/Outcome.h"

namespace toolwords {

// The line that tells `outcome`; empty for one that went well. A keep is told by keepLine.
std::string line(const datastore::Outcome& outcome);

// A keep of `what` ("the certified table") that did not happen.
std::string keepLine(const datastore::Outcome& outcome, const std::string& what);

// Why a file stopped being read: "record cut short", "move 9 off the board".
std::string reason(const datafile::DecodeResult& damage);

}  // namespace toolwords
