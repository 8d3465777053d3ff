#include "tools/curve/Curve.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "base/Numbers.h"
#include "base/Text.h"
#include "service/Lines.h"
#include "service/TrainLog.h"
#include "storage/FileReplace.h"
#include "tools/common/DataFiles.h"
#include "tools/curve/CurveChart.h"
#include "tools/curve/CurveLog.h"
#include "tools/curve/CurveShares.h"

namespace curve {

namespace {

const char* const kUsage = "usage: trisolo-tools curve [LOG] [--window N] [--svg FILE]";

// A whole number of at least 1 in decimal digits; a larger one than size_t holds saturates,
// since any window beyond the log means the whole log.
bool parseWindow(const std::string& text, std::size_t& window) {
    unsigned long long value = 0;
    if (!numbers::readDigits(text, value) || value == 0) return false;
    window = static_cast<std::size_t>(
        std::min<unsigned long long>(value, std::numeric_limits<std::size_t>::max()));
    return true;
}

std::string reason(int error) { return error ? std::strerror(error) : "write failed"; }

void say(std::ostream& err, const std::string& message) { datafiles::say(err, "curve", message); }

// What a log holds: the results of a run of the program, or the checks of a run of train.
struct Log {
    std::vector<Result> results;
    std::vector<trainlog::Check> checks;
};

// Both kinds of line, in one pass, so that standard input can be read.
void readLines(std::istream& in, Log& log) {
    trainlog::Reader checks;
    std::string line;
    Result outcome = Result::Draw;
    while (lines::read(in, line)) {
        if (readResult(line, outcome)) {
            log.results.push_back(outcome);
        } else {
            checks.feed(line);
        }
    }
    log.checks = checks.checks();
}

// The log; false, with the message on `err`, when it cannot be read.
bool readLog(const std::string& logName, std::istream& in, Log& log, std::ostream& err) {
    if (logName == "-") {
        readLines(in, log);
        return true;
    }
    const std::string shown = "'" + text::escapeName(logName) + "'";
    std::error_code ignored;
    if (std::filesystem::is_directory(logName, ignored)) {
        say(err, "cannot read " + shown + ": " + std::strerror(EISDIR));
        return false;
    }
    std::ifstream file(logName, std::ios::binary);
    if (!file) {
        say(err, "cannot read " + shown + ": " + std::strerror(errno));
        return false;
    }
    readLines(file, log);
    if (file.bad()) {
        say(err, "cannot read " + shown);
        return false;
    }
    return true;
}

// A file the chart goes to: a regular file or a new name goes through the data file's safe
// replacement (the links rule, a temporary file of mode 0600 until complete, then the old mode or
// that of a new file); anything else that can be written (a pipe such as /dev/stdout or >(...),
// a FIFO, a terminal, a device) is written in place, as a shell redirection would.
int writeFile(const std::string& name, const std::string& bytes, std::ostream& err) {
    const std::string shown = "'" + text::escapeName(name) + "'";
    struct stat st;
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            say(err, "cannot write " + shown + ": " + reason(errno));
            return 1;
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                say(err, "cannot write " + shown + ": " + reason(n < 0 ? errno : EIO));
                ::close(fd);
                return 1;
            }
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        return 0;
    }
    filereplace::Target target;
    filereplace::Report outcome = filereplace::resolve(name, target);
    if (outcome.step == filereplace::Step::UntrustedLink) {
        say(err, "will not write " + shown + ": it goes through the symbolic link '" +
                     text::escapeName(outcome.where) + "' of another user");
        return 1;
    }
    if (outcome.step == filereplace::Step::TooManyLinks) {
        say(err, "will not write " + shown + ": too many symbolic links");
        return 1;
    }
    if (outcome.step == filereplace::Step::NotAFile) {
        say(err, "cannot write " + shown + ": " + std::strerror(EISDIR));
        return 1;
    }
    if (outcome.ok()) outcome = filereplace::replace(target, bytes);
    if (!outcome.ok()) {
        say(err, "cannot write " + shown + ": " + reason(outcome.error));
        return 1;
    }
    return 0;
}

// Whether `output` (a descriptor when `fd` is not -1, else a name) is the file `input` is.
bool sameFile(const struct stat& input, int fd, const std::string& output) {
    struct stat st;
    const int got = fd >= 0 ? ::fstat(fd, &st) : ::stat(output.c_str(), &st);
    return got == 0 && S_ISREG(st.st_mode) && st.st_dev == input.st_dev &&
           st.st_ino == input.st_ino;
}

// An output that is the log itself would be read and written at once: the log is lost.
bool writesOverItsInput(const CurveRequest& request, std::ostream& err) {
    struct stat input;
    const bool fromInput = request.log == "-";
    if ((fromInput ? ::fstat(0, &input) : ::stat(request.log.c_str(), &input)) != 0) return false;
    const bool toStdout = !request.toSvg || request.svgFile == "-";
    if (!sameFile(input, toStdout ? 1 : -1, toStdout ? "" : request.svgFile)) return false;
    say(err, "will not write over its own input " +
                 (fromInput ? std::string("(the standard input)")
                            : "'" + text::escapeName(request.log) + "'"));
    return true;
}

}  // namespace

void addCommand(CLI::App& tool, options::Work& work) {
    struct Words {
        std::string log, window, svg;
    };
    auto words = std::make_shared<Words>();
    CLI::App* curve = options::addCommand(
        tool, "curve", "Learning curve of a training run's output, as CSV or as an SVG chart");
    curve->add_option("LOG", words->log,
                      "the saved output of mode 2, 5 or 6, or of train (-: standard input)");
    curve
        ->add_option("--window", words->window,
                     "the games each share is taken over (100), for a log of games")
        ->type_name("N");
    curve->add_option("--svg", words->svg, "write the chart to FILE (-: standard output)")
        ->type_name("FILE");
    curve->footer(
        "A log of games (mode 2, 5 or 6) gives the rolling share of the learner's wins, draws and "
        "losses over each window of games. A log of train gives its checks: the positions "
        "where the move is not minimax-optimal and the exact shares against random play, from "
        "each seat.");
    curve->callback([curve, words, &work] {
        // A second log is left over as an argument of its own: the refusal names both.
        for (const std::string& word : curve->remaining()) {
            if (word == "-" || (!word.empty() && word[0] != '-')) {
                options::refuse("one LOG at most, not '" + words->log + "' and '" + word + "'; " +
                                kUsage);
            }
        }
        options::rejectExtras(*curve);
        CurveRequest request;
        if (curve->count("LOG") > 0) request.log = words->log;
        if (curve->count("--window") > 0 && !parseWindow(words->window, request.window)) {
            options::refuse("--window wants a whole number of at least 1, not '" + words->window +
                            "'");
        }
        request.toSvg = curve->count("--svg") > 0;
        request.svgFile = words->svg;
        work = [request] { return runCurve(request, std::cin, std::cout, std::cerr); };
    });
}

int runCurve(const CurveRequest& request, std::istream& in, std::ostream& out, std::ostream& err) {
    if (writesOverItsInput(request, err)) return 1;
    const bool fromInput = request.log == "-";
    // Silence at a terminal would look like a hang.
    if (fromInput && ::isatty(STDIN_FILENO) == 1) {
        say(err, "reading the log from standard input (end it with Ctrl-D)");
    }
    Log log;
    if (!readLog(request.log, in, log, err)) return 1;
    const std::string source = fromInput ? "" : request.log;
    std::string svg;
    if (!log.results.empty()) {
        const std::size_t window = std::min(request.window, log.results.size());
        const std::vector<Share> shares = rollingShares(log.results, window);
        if (!request.toSvg) {
            writeCsv(out, shares);
            return 0;
        }
        svg = renderSvg(shares, window, source);
    } else if (!log.checks.empty()) {
        if (!request.toSvg) {
            writeChecksCsv(out, log.checks);
            return 0;
        }
        svg = renderChecksSvg(log.checks, source);
    } else {
        say(err, "no game result and no check of train in " +
                     (fromInput ? std::string("the standard input")
                                : "'" + text::escapeName(request.log) + "'"));
        return 1;
    }
    if (request.svgFile != "-") return writeFile(request.svgFile, svg, err);
    out << svg;
    return 0;
}

}  // namespace curve
