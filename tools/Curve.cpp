/*
 * Turns a training log into a rolling share of wins, draws and losses, written as CSV or as an SVG
 * chart. The parser's callback checks the words and leaves a ready request in `work`, so no log is
 * opened until that work is run. It then reads all results into memory, computes the shares and
 * writes them, reporting a failure on `err` with status 1.
 */
#include "tools/Curve.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "tools/CurveChart.h"
#include "tools/CurveLog.h"
#include "tools/CurveShares.h"

namespace curve {

namespace {

const char* const kUsage = "usage: trisolo-tools curve [LOG] [--window N] [--svg FILE]";

// A whole number of at least 1 in decimal digits; a larger one than size_t holds saturates,
// since any window beyond the log means the whole log.
bool parseWindow(const std::string& text, std::size_t& window) {
    if (text.empty()) return false;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::size_t digit = static_cast<std::size_t>(c - '0');
        const std::size_t max = std::numeric_limits<std::size_t>::max();
        // Tested before multiplying, so the product cannot wrap around: value * 10 + digit fits
        // exactly when value is at most (max - digit) / 10. Once at max the value stays there,
        // while later characters are still checked.
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    // Refuses "0" and "000" alike; `window` is set only on success.
    if (value == 0) return false;
    window = value;
    return true;
}

// A stream can fail with errno still 0, for which strerror would describe no error at all.
std::string reason(int error) { return error ? std::strerror(error) : "write failed"; }

// The results of the log; false, with the message on `err`, when it cannot be read.
bool readLog(const std::string& logName, std::istream& in, std::vector<Result>& results,
             std::ostream& err) {
    if (logName == "-") {
        results = readResults(in);
        return true;
    }
    std::error_code ignored;
    // Opening a directory for reading can succeed on POSIX systems, so it is turned away
    // beforehand. With the error_code overload a missing name does not throw but goes on to the
    // open below.
    if (std::filesystem::is_directory(logName, ignored)) {
        err << "curve: cannot read '" << logName << "': " << std::strerror(EISDIR) << '\n';
        return false;
    }
    std::ifstream file(logName, std::ios::binary);
    if (!file) {
        err << "curve: cannot read '" << logName << "': " << std::strerror(errno) << '\n';
        return false;
    }
    results = readResults(file);
    // A log read to its end leaves failbit set as well, so only badbit tells a broken read from a
    // complete one.
    if (file.bad()) {
        err << "curve: cannot read '" << logName << "'\n";
        return false;
    }
    return true;
}

int writeFile(const std::string& name, const std::string& bytes, std::ostream& err) {
    // Keeps a code left by an earlier call from being reported as the cause.
    errno = 0;
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    if (!file) {
        err << "curve: cannot write '" << name << "': " << reason(errno) << '\n';
        return 1;
    }
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show only here; the test below covers both
    // the write and the close.
    file.close();
    if (!file) {
        err << "curve: cannot write '" << name << "': " << reason(errno) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

void addCommand(CLI::App& tool, options::Work& work) {
    struct Words {
        std::vector<std::string> logs;
        std::string window, svg;
    };
    // The parser fills these fields after this function has returned, so they live on the heap and
    // the callback's copy of the pointer keeps them alive.
    auto words = std::make_shared<Words>();
    CLI::App* curve = options::addCommand(
        tool, "curve", "Learning curve of a training run's output, as CSV or as an SVG chart");
    curve->add_option("LOG", words->logs, "the saved output of mode 2, 5 or 6 (-: standard input)");
    curve->add_option("--window", words->window, "the games each share is taken over (100)")
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    curve->add_option("--svg", words->svg, "write the chart to FILE (-: standard output)")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    curve->callback([curve, words, &work] {
        options::rejectExtras(*curve);
        CurveRequest request;
        if (words->logs.size() > 1) {
            options::refuse("one LOG at most, not '" + words->logs[0] + "' and '" + words->logs[1] +
                            "'; " + kUsage);
        }
        if (!words->logs.empty()) request.log = words->logs[0];
        if (curve->count("--window") > 0 && !parseWindow(words->window, request.window)) {
            options::refuse("--window wants a whole number of at least 1, not '" + words->window +
                            "'");
        }
        request.toSvg = curve->count("--svg") > 0;
        request.svgFile = words->svg;
        // The request is captured by value, so the work needs neither the words nor the parser.
        work = [request] { return runCurve(request, std::cin, std::cout, std::cerr); };
    });
}

int runCurve(const CurveRequest& request, std::istream& in, std::ostream& out, std::ostream& err) {
    std::vector<Result> results;
    if (!readLog(request.log, in, results, err)) return 1;
    const bool fromInput = request.log == "-";
    if (results.empty()) {
        err << "curve: no game result in "
            << (fromInput ? std::string("the standard input") : "'" + request.log + "'") << '\n';
        return 1;
    }

    // With 30 results and a window of 100 this gives 30, hence a single share over the whole log.
    const std::size_t window = std::min(request.window, results.size());
    const std::vector<Share> shares = rollingShares(results, window);
    if (request.toSvg) {
        const std::string svg = renderSvg(shares, window, fromInput ? "" : request.log);
        if (request.svgFile != "-") return writeFile(request.svgFile, svg, err);
        out << svg;
    } else {
        writeCsv(out, shares);
    }
    // Brings out a buffered write error before the status is decided.
    out.flush();
    if (!out) {
        err << "curve: cannot write the standard output\n";
        return 1;
    }
    return 0;
}

}  // namespace curve
