#include "tools/Curve.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace curve {

namespace {

const std::string kResultPrefix = "Fine gioco. Ha vinto: ";
const std::string kDraw = "Parit\xE0";
const std::string kLearnerPrefix = "AI:";
const char* const kUsage = "usage: trisolo-tools curve [LOG] [--window N] [--svg FILE]";
constexpr std::size_t kDefaultWindow = 100;

// The chart's frame, in SVG user units.
constexpr int kWidth = 800, kHeight = 450;
constexpr double kLeft = 70, kRight = 650, kTop = 70, kBottom = 380;
constexpr double kLegendX = 670;

struct Line {
    const char* name;
    const char* colour;
    double Share::*share;
};
const Line kLines[] = {{"wins", "#2ca02c", &Share::wins},
                       {"draws", "#1f77b4", &Share::draws},
                       {"losses", "#d62728", &Share::losses}};

std::string number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A share as 4 decimals, halves up. count / window as a double may sit just below a half
// (57 / 800 does), hence the tolerance; a share that is no half lies at least 1 / (2 * window)
// units of 0.0001 from one, so the rounding stays exact for windows up to 10^8 games.
std::string fourDecimals(double share) {
    const long long units = static_cast<long long>(std::floor(share * 10000 + 0.5 + 1e-9));
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%04lld", units / 10000, units % 10000);
    return text;
}

// Text for an SVG document: valid UTF-8 stays, anything else (a Latin-1 file name, a control
// character XML does not allow) becomes U+FFFD, and the XML special characters become entities.
std::string xmlText(const std::string& raw) {
    const std::string replacement = "\xEF\xBF\xBD";
    std::string out;
    std::size_t i = 0;
    while (i < raw.size()) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c < 0x80) {
            if (c < 0x20)
                out += replacement;
            else if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else if (c == '"')
                out += "&quot;";
            else if (c == '\'')
                out += "&apos;";
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        unsigned long code = length == 4 ? c & 0x07u : length == 3 ? c & 0x0Fu : c & 0x1Fu;
        bool valid = length != 0 && c < 0xF5 && i + length <= raw.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(raw[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        const unsigned long smallest = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
        valid = valid && code >= smallest && code <= 0x10FFFF &&
                !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
        if (valid) {
            out.append(raw, i, length);
            i += length;
        } else {
            out += replacement;
            ++i;
        }
    }
    return out;
}

// Ticks of 1, 2 or 5 times a power of ten, at most ten steps from 0 to `last`.
std::size_t tickStep(std::size_t last) {
    for (std::size_t magnitude = 1;; magnitude *= 10) {
        for (std::size_t m : {1, 2, 5}) {
            if (last / (m * magnitude) <= 10) return m * magnitude;
        }
    }
}

// The indices of the shares drawn: all of them, or kMaxPoints spread evenly, first and last kept.
std::vector<std::size_t> pickedPoints(std::size_t count) {
    std::vector<std::size_t> picked;
    if (count <= kMaxPoints) {
        for (std::size_t i = 0; i < count; ++i) picked.push_back(i);
        return picked;
    }
    for (std::size_t i = 0; i < kMaxPoints; ++i) {
        // The gap (count - 1) / (kMaxPoints - 1) exceeds 1, so no index comes twice.
        picked.push_back(i * (count - 1) / (kMaxPoints - 1));
    }
    return picked;
}

// A whole number of at least 1 in decimal digits; a larger one than size_t holds saturates,
// since any window beyond the log means the whole log.
bool parseWindow(const std::string& text, std::size_t& window) {
    if (text.empty()) return false;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::size_t digit = static_cast<std::size_t>(c - '0');
        const std::size_t max = std::numeric_limits<std::size_t>::max();
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    if (value == 0) return false;
    window = value;
    return true;
}

std::string reason(int error) { return error ? std::strerror(error) : "write failed"; }

}  // namespace

std::vector<Result> readResults(std::istream& log) {
    std::vector<Result> results;
    std::string line;
    while (std::getline(log, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, kResultPrefix.size(), kResultPrefix) != 0) continue;
        const std::string winner = line.substr(kResultPrefix.size());
        if (winner == kDraw)
            results.push_back(Result::Draw);
        else if (winner.compare(0, kLearnerPrefix.size(), kLearnerPrefix) == 0)
            results.push_back(Result::Win);
        else
            results.push_back(Result::Loss);
    }
    return results;
}

std::vector<Share> rollingShares(const std::vector<Result>& results, std::size_t window) {
    std::vector<Share> shares;
    if (window == 0 || results.empty()) return shares;
    if (window > results.size()) window = results.size();
    std::size_t counts[3] = {0, 0, 0};
    const auto index = [](Result r) { return static_cast<std::size_t>(r); };
    for (std::size_t i = 0; i < results.size(); ++i) {
        ++counts[index(results[i])];
        if (i >= window) --counts[index(results[i - window])];
        if (i + 1 < window) continue;
        const double w = static_cast<double>(window);
        shares.push_back({i + 1, counts[index(Result::Win)] / w, counts[index(Result::Draw)] / w,
                          counts[index(Result::Loss)] / w});
    }
    return shares;
}

void writeCsv(std::ostream& out, const std::vector<Share>& shares) {
    std::string text = "game,wins,draws,losses\n";
    for (const Share& s : shares) {
        text += std::to_string(s.game) + ',' + fourDecimals(s.wins) + ',' + fourDecimals(s.draws) +
                ',' + fourDecimals(s.losses) + '\n';
    }
    out << text;
}

std::string renderSvg(const std::vector<Share>& shares, std::size_t window) {
    return renderSvg(shares, window, "");
}

std::string renderSvg(const std::vector<Share>& shares, std::size_t window,
                      const std::string& source) {
    const std::size_t last = shares.empty() ? 1 : std::max<std::size_t>(shares.back().game, 1);
    const auto x = [&](double game) { return kLeft + (kRight - kLeft) * game / last; };
    const auto y = [](double share) { return kBottom - (kBottom - kTop) * share; };
    const double middle = (kLeft + kRight) / 2;
    const std::string windowText = std::to_string(window) + (window == 1 ? " game" : " games");
    const std::string gamesText = std::to_string(shares.empty() ? 0 : shares.back().game) +
                                  (!shares.empty() && shares.back().game == 1 ? " game" : " games");

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
           std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " +
           std::to_string(kWidth) + ' ' + std::to_string(kHeight) +
           "\" font-family=\"sans-serif\">\n";
    svg += "<title>Learning curve, window of " + windowText + "</title>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
           std::to_string(kHeight) + "\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + number(middle, 1) +
           "\" y=\"28\" text-anchor=\"middle\" font-size=\"18\">Rolling share of wins, draws and "
           "losses, window of " +
           windowText + "</text>\n";
    svg += "<text x=\"" + number(middle, 1) +
           "\" y=\"50\" text-anchor=\"middle\" font-size=\"12\" fill=\"#555555\">" +
           (source.empty() ? "" : xmlText(source) + ", ") + gamesText + "</text>\n";

    // Grid and y ticks every 20 %.
    svg += "<g font-size=\"12\" text-anchor=\"end\">\n";
    for (int percent = 0; percent <= 100; percent += 20) {
        const std::string at = number(y(percent / 100.0), 1);
        if (percent > 0) {
            svg += "<line x1=\"" + number(kLeft, 1) + "\" y1=\"" + at + "\" x2=\"" +
                   number(kRight, 1) + "\" y2=\"" + at + "\" stroke=\"#e0e0e0\"/>\n";
        }
        svg += "<line x1=\"" + number(kLeft - 5, 1) + "\" y1=\"" + at + "\" x2=\"" +
               number(kLeft, 1) + "\" y2=\"" + at + "\" stroke=\"#000000\"/>\n";
        svg += "<text x=\"" + number(kLeft - 8, 1) + "\" y=\"" + number(y(percent / 100.0) + 4, 1) +
               "\">" + std::to_string(percent) + " %</text>\n";
    }
    svg += "</g>\n";

    // X ticks.
    svg += "<g font-size=\"12\" text-anchor=\"middle\">\n";
    const std::size_t step = tickStep(last);
    for (std::size_t game = 0; game <= last; game += step) {
        const std::string at = number(x(static_cast<double>(game)), 1);
        svg += "<line x1=\"" + at + "\" y1=\"" + number(kBottom, 1) + "\" x2=\"" + at + "\" y2=\"" +
               number(kBottom + 5, 1) + "\" stroke=\"#000000\"/>\n";
        svg += "<text x=\"" + at + "\" y=\"" + number(kBottom + 19, 1) + "\">" +
               std::to_string(game) + "</text>\n";
        if (last - game < step) break;
    }
    svg += "</g>\n";

    svg += "<path d=\"M" + number(kLeft, 1) + ' ' + number(kTop, 1) + " V" + number(kBottom, 1) +
           " H" + number(kRight, 1) + "\" fill=\"none\" stroke=\"#000000\"/>\n";
    svg += "<text x=\"" + number(middle, 1) + "\" y=\"" + number(kBottom + 42, 1) +
           "\" text-anchor=\"middle\" font-size=\"14\">games</text>\n";
    svg += "<text x=\"18\" y=\"" + number((kTop + kBottom) / 2, 1) +
           "\" transform=\"rotate(-90 18 " + number((kTop + kBottom) / 2, 1) +
           ")\" text-anchor=\"middle\" font-size=\"14\">share of the window</text>\n";

    // The lines. One window alone has a single point; it is drawn over the games it covers.
    std::vector<double> xs;
    std::vector<std::size_t> picked = pickedPoints(shares.size());
    if (shares.size() == 1) {
        const std::size_t game = shares[0].game;
        xs = {x(static_cast<double>(game > window ? game - window : 0)),
              x(static_cast<double>(game))};
        picked = {0, 0};
    } else {
        for (std::size_t i : picked) xs.push_back(x(static_cast<double>(shares[i].game)));
    }
    svg += "<g fill=\"none\" stroke-width=\"2\" stroke-linejoin=\"round\">\n";
    for (const Line& line : kLines) {
        svg += "<polyline stroke=\"" + std::string(line.colour) + "\" points=\"";
        for (std::size_t k = 0; k < picked.size(); ++k) {
            if (k > 0) svg += ' ';
            svg += number(xs[k], 1) + ',' + number(y(shares[picked[k]].*line.share), 1);
        }
        svg += "\"/>\n";
    }
    svg += "</g>\n";

    svg += "<g font-size=\"14\">\n";
    double legendY = kTop + 10;
    for (const Line& line : kLines) {
        svg += "<line x1=\"" + number(kLegendX, 1) + "\" y1=\"" + number(legendY, 1) + "\" x2=\"" +
               number(kLegendX + 24, 1) + "\" y2=\"" + number(legendY, 1) + "\" stroke=\"" +
               line.colour + "\" stroke-width=\"3\"/>\n";
        svg += "<text x=\"" + number(kLegendX + 32, 1) + "\" y=\"" + number(legendY + 5, 1) +
               "\">" + line.name + "</text>\n";
        legendY += 24;
    }
    svg += "</g>\n";
    svg += "</svg>\n";
    return svg;
}

int runCurve(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err) {
    std::string logName = "-";
    bool haveLog = false;
    std::size_t window = kDefaultWindow;
    bool toSvg = false;
    std::string svgFile;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            if (haveLog) {
                err << "curve: one LOG at most, not '" << logName << "' and '" << word << "'; "
                    << kUsage << '\n';
                return 2;
            }
            logName = word;
            haveLog = true;
            continue;
        }
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        if (name != "--window" && name != "--svg") {
            err << "curve: unknown option '" << word << "'; " << kUsage << '\n';
            return 2;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            err << "curve: " << name << " needs a value; " << kUsage << '\n';
            return 2;
        }
        if (name == "--svg") {
            toSvg = true;
            svgFile = value;
        } else if (!parseWindow(value, window)) {
            err << "curve: --window wants a whole number of at least 1, not '" << value << "'\n";
            return 2;
        }
    }

    std::vector<Result> results;
    const bool fromInput = logName == "-";
    if (fromInput) {
        results = readResults(in);
    } else {
        std::error_code ignored;
        if (std::filesystem::is_directory(logName, ignored)) {
            err << "curve: cannot read '" << logName << "': " << std::strerror(EISDIR) << '\n';
            return 1;
        }
        std::ifstream file(logName, std::ios::binary);
        if (!file) {
            err << "curve: cannot read '" << logName << "': " << std::strerror(errno) << '\n';
            return 1;
        }
        results = readResults(file);
        if (file.bad()) {
            err << "curve: cannot read '" << logName << "'\n";
            return 1;
        }
    }
    if (results.empty()) {
        err << "curve: no game result in "
            << (fromInput ? std::string("the standard input") : "'" + logName + "'") << '\n';
        return 1;
    }

    if (window > results.size()) window = results.size();
    const std::vector<Share> shares = rollingShares(results, window);
    if (toSvg && svgFile != "-") {
        const std::string svg = renderSvg(shares, window, fromInput ? "" : logName);
        errno = 0;
        std::ofstream file(svgFile, std::ios::binary | std::ios::trunc);
        if (!file) {
            err << "curve: cannot write '" << svgFile << "': " << reason(errno) << '\n';
            return 1;
        }
        file.write(svg.data(), static_cast<std::streamsize>(svg.size()));
        file.close();
        if (!file) {
            err << "curve: cannot write '" << svgFile << "': " << reason(errno) << '\n';
            return 1;
        }
        return 0;
    }
    if (toSvg)
        out << renderSvg(shares, window, fromInput ? "" : logName);
    else
        writeCsv(out, shares);
    out.flush();
    if (!out) {
        err << "curve: cannot write the standard output\n";
        return 1;
    }
    return 0;
}

}  // namespace curve
