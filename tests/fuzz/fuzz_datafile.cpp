// Fuzz target for the data file reader. Beyond "no crash, no unbounded allocation", it checks
// that the reader accepts only what the writer could have written: the records it hands over,
// encoded again, are exactly the bytes it read before it stopped.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/Words.h"
#include "storage/DataFile.h"

// libFuzzer's entry point, which it finds by this name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    datafile::MemorySource source(reinterpret_cast<const char*>(data), size);
    std::string again;
    const datafile::DecodeResult result = datafile::decodeRecords(source, [&](datafile::Record& r) {
        if (r.id >= datafile::kBoardIds || r.actions.size() > 9 ||
            r.actions.size() != r.qValues.size() || r.winner < -1 || r.winner > 2 ||
            (r.winner == -1 && r.actions.empty())) {
            std::abort();
        }
        datafile::appendRecord(again, r.id, r.actions, r.qValues, r.winner);
    });
    const std::size_t consumed = result.clean() ? size : static_cast<std::size_t>(result.offset);
    if (again.size() != consumed ||
        again.compare(0, consumed, reinterpret_cast<const char*>(data), consumed) != 0) {
        std::abort();
    }
    if (!result.clean() && words::reason(result).empty()) std::abort();
    return 0;
}
