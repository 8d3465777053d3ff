#include "tools/curve/CurveChart.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "base/Numbers.h"

namespace curve {

namespace {

// The chart's frame, in SVG user units.
constexpr int kWidth = 800, kHeight = 450;
// SVG's y grows downwards, so kTop is the smaller number. The plot is 580 wide and 310 high; the
// legend uses the strip right of kRight, and the tick labels and axis title the strip below
// kBottom.
constexpr double kLeft = 70, kRight = 650, kTop = 70, kBottom = 380;
constexpr double kLegendX = 670;
constexpr double kMiddle = (kLeft + kRight) / 2;

// The member pointer lets one loop draw each of the shares. The order of kLines is both the
// painting order and the legend order, so losses end up on top where lines coincide.
struct Line {
    const char* name;
    const char* colour;
    double Share::*share;
};
const Line kLines[] = {{"wins", "#2ca02c", &Share::wins},
                       {"draws", "#1f77b4", &Share::draws},
                       {"losses", "#d62728", &Share::losses}};

std::string number(double value, int decimals) { return numbers::fixed(value, decimals); }

// Coordinates are rounded to a tenth of a user unit: 66.666 becomes 66.7.
std::string number(double value) { return number(value, 1); }

// Expects a byte below 0x80; a higher one would pass through alone, which is not valid UTF-8. Tab
// and newline are replaced as well, which keeps the subtitle on one line.
std::string plainXmlChar(unsigned char c) {
    if (c < 0x20) return "\xEF\xBF\xBD";
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        default:
            return std::string(1, static_cast<char>(c));
    }
}

// The length of the valid UTF-8 sequence of two bytes or more at `i`, or 0.
std::size_t utf8Length(const std::string& raw, std::size_t i) {
    // char may be signed, and then bytes from 0x80 up would compare as negative numbers.
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    // Continuation bytes, 0x80 to 0xBF, cannot start a sequence and get length 0 here.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // The mask strips the length bits from the lead byte, and each later byte adds six bits. For
    // C3 A9: 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is 0xE9.
    unsigned long code = length == 4 ? c & 0x07u : length == 3 ? c & 0x0Fu : c & 0x1Fu;
    // The size test must come before the loop, which would otherwise read beyond the end for a
    // sequence cut short. Leads from 0xF5 up could only encode values above 0x10FFFF.
    bool valid = length != 0 && c < 0xF5 && i + length <= raw.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(raw[i + k]);
        valid = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3Fu);
    }
    // Refuses overlong forms: C0 AF decodes to 0x2F, which is below 0x80 and belongs in one byte.
    // The surrogates and U+FFFE and U+FFFF are refused too, since XML does not allow them.
    const unsigned long smallest = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
    valid = valid && code >= smallest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
            code != 0xFFFE && code != 0xFFFF;
    return valid ? length : 0;
}

// Text for an SVG document: valid UTF-8 stays, anything else (a Latin-1 file name, a control
// character XML does not allow) becomes U+FFFD, and the XML special characters become entities.
std::string xmlText(const std::string& raw) {
    std::string out;
    std::size_t i = 0;
    while (i < raw.size()) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c < 0x80) {
            out += plainXmlChar(c);
            ++i;
            continue;
        }
        const std::size_t length = utf8Length(raw, i);
        if (length != 0) {
            out.append(raw, i, length);
            i += length;
        } else {
            // Just one byte is skipped, so a valid sequence right after the bad byte is still
            // recognised.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Ticks of 1, 2 or 5 times a power of ten, at most ten steps from 0 to `last`.
std::size_t tickStep(std::size_t last) {
    // Tries 1, 2, 5, 10, 20, 50 and so on. For 1234, a step of 100 gives 12 and is too fine, 200
    // gives 6 and is taken. The result is at least 1, even for 0, so a loop stepping by it moves
    // on.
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
    // Multiplying before dividing spreads the rounding. With 2000 shares the indices run 0, 2, 4
    // and on to 1999; a gap rounded first to 2 would stop at 1998 and lose the last share.
    for (std::size_t i = 0; i < kMaxPoints; ++i) {
        // The gap (count - 1) / (kMaxPoints - 1) exceeds 1, so no index comes twice.
        picked.push_back(i * (count - 1) / (kMaxPoints - 1));
    }
    return picked;
}

// Takes a fraction, not a percentage: 0 gives 380, 0.5 gives 225 and 1 gives 70.
double yOf(double share) { return kBottom - (kBottom - kTop) * share; }

// Maps games and shares to the chart's frame, the last game at the right edge.
struct Frame {
    // Must be at least 1, since x() divides by it; both entry points raise a 0 to 1. With last
    // 1000, game 500 falls at 360.
    std::size_t last;
    double x(double game) const {
        return kLeft + (kRight - kLeft) * game / static_cast<double>(last);
    }
};

std::string gamesText(std::size_t games) {
    return std::to_string(games) + (games == 1 ? " game" : " games");
}

// The chart's opening: the svg element, its title, the white ground, the headline and the
// subtitle under it (`subtitle` is escaped already).
std::string opening(const std::string& title, const std::string& headline,
                    const std::string& subtitle) {
    const std::string size = std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + size +
           "\" viewBox=\"0 0 " + std::to_string(kWidth) + ' ' + std::to_string(kHeight) +
           "\" font-family=\"sans-serif\">\n";
    svg += "<title>" + title + "</title>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + size + "\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + number(kMiddle) + "\" y=\"28\" text-anchor=\"middle\" font-size=\"18\">" +
           headline + "</text>\n";
    svg += "<text x=\"" + number(kMiddle) +
           "\" y=\"50\" text-anchor=\"middle\" font-size=\"12\" fill=\"#555555\">" + subtitle +
           "</text>\n";
    return svg;
}

// The source's name before the rest of a subtitle, when there is one.
std::string fromSource(const std::string& source) {
    return source.empty() ? "" : xmlText(source) + ", ";
}

std::string heading(const std::vector<Share>& shares, std::size_t window,
                    const std::string& source) {
    const std::string windowText = gamesText(window);
    return opening("Learning curve, window of " + windowText,
                   "Rolling share of wins, draws and losses, window of " + windowText,
                   fromSource(source) + gamesText(shares.empty() ? 0 : shares.back().game));
}

// A tick of the y axis at `y` with its label, and a grid line across the chart with `grid`.
void yTick(std::string& svg, double y, const std::string& label, bool grid) {
    const std::string at = number(y);
    if (grid) {
        svg += "<line x1=\"" + number(kLeft) + "\" y1=\"" + at + "\" x2=\"" + number(kRight) +
               "\" y2=\"" + at + "\" stroke=\"#e0e0e0\"/>\n";
    }
    svg += "<line x1=\"" + number(kLeft - 5) + "\" y1=\"" + at + "\" x2=\"" + number(kLeft) +
           "\" y2=\"" + at + "\" stroke=\"#000000\"/>\n";
    svg +=
        "<text x=\"" + number(kLeft - 8) + "\" y=\"" + number(y + 4) + "\">" + label + "</text>\n";
}

// The left and bottom axes of a panel from `top` to `bottom`.
std::string panelAxes(double top, double bottom) {
    return "<path d=\"M" + number(kLeft) + ' ' + number(top) + " V" + number(bottom) + " H" +
           number(kRight) + "\" fill=\"none\" stroke=\"#000000\"/>\n";
}

// A panel's label, read upwards along the left edge.
std::string panelLabel(double top, double bottom, const std::string& label) {
    const std::string middle = number((top + bottom) / 2);
    return "<text x=\"18\" y=\"" + middle + "\" transform=\"rotate(-90 18 " + middle +
           ")\" text-anchor=\"middle\" font-size=\"14\">" + label + "</text>\n";
}

std::string gamesLabel() {
    return "<text x=\"" + number(kMiddle) + "\" y=\"" + number(kBottom + 42) +
           "\" text-anchor=\"middle\" font-size=\"14\">games</text>\n";
}

// A legend's entry at `y`: a short stroke of the line's colour (and dashes) and its name.
void legendEntry(std::string& svg, double y, const char* name, const char* colour,
                 const char* dashes, double textOffset) {
    svg += "<line x1=\"" + number(kLegendX) + "\" y1=\"" + number(y) + "\" x2=\"" +
           number(kLegendX + 24) + "\" y2=\"" + number(y) + "\" stroke=\"" + colour +
           "\" stroke-width=\"3\"" +
           (*dashes ? " stroke-dasharray=\"" + std::string(dashes) + "\"" : "") + "/>\n";
    svg += "<text x=\"" + number(kLegendX + textOffset) + "\" y=\"" + number(y + 5) + "\">" + name +
           "</text>\n";
}

// Grid and y ticks every 20 %.
std::string yAxis() {
    std::string svg = "<g font-size=\"12\" text-anchor=\"end\">\n";
    for (int percent = 0; percent <= 100; percent += 20) {
        yTick(svg, yOf(percent / 100.0), std::to_string(percent) + " %", percent > 0);
    }
    return svg + "</g>\n";
}

std::string xAxis(const Frame& frame) {
    std::string svg = "<g font-size=\"12\" text-anchor=\"middle\">\n";
    const std::size_t step = tickStep(frame.last);
    for (std::size_t game = 0; game <= frame.last; game += step) {
        const std::string at = number(frame.x(static_cast<double>(game)));
        svg += "<line x1=\"" + at + "\" y1=\"" + number(kBottom) + "\" x2=\"" + at + "\" y2=\"" +
               number(kBottom + 5) + "\" stroke=\"#000000\"/>\n";
        svg += "<text x=\"" + at + "\" y=\"" + number(kBottom + 19) + "\">" + std::to_string(game) +
               "</text>\n";
        // Stops before game += step could pass the end. Near the largest std::size_t that sum
        // would wrap to a small number and the loop would go on. The subtraction cannot wrap, as
        // game is at most frame.last here.
        if (frame.last - game < step) break;
    }
    return svg + "</g>\n";
}

std::string axesAndLabels() {
    return panelAxes(kTop, kBottom) + gamesLabel() +
           panelLabel(kTop, kBottom, "share of the window");
}

// The lines. One window alone has a single point; it is drawn over the games it covers.
std::string curves(const std::vector<Share>& shares, std::size_t window, const Frame& frame) {
    // Runs parallel to picked: xs[k] is the position of shares[picked[k]], so both need the same
    // length.
    std::vector<double> xs;
    std::vector<std::size_t> picked = pickedPoints(shares.size());
    if (shares.size() == 1) {
        const std::size_t game = shares[0].game;
        // The comparison guards the unsigned subtraction: a window of 100 over a log of 30 games
        // would wrap, so the line starts at 0.
        xs = {frame.x(static_cast<double>(game > window ? game - window : 0)),
              frame.x(static_cast<double>(game))};
        // The same share twice gives both ends the same height, hence a flat line.
        picked = {0, 0};
    } else {
        for (std::size_t i : picked) xs.push_back(frame.x(static_cast<double>(shares[i].game)));
    }
    // Without fill none, each polyline would be filled as a closed shape.
    std::string svg = "<g fill=\"none\" stroke-width=\"2\" stroke-linejoin=\"round\">\n";
    for (const Line& line : kLines) {
        svg += "<polyline stroke=\"" + std::string(line.colour) + "\" points=\"";
        for (std::size_t k = 0; k < picked.size(); ++k) {
            if (k > 0) svg += ' ';
            svg += number(xs[k]) + ',' + number(yOf(shares[picked[k]].*line.share));
        }
        svg += "\"/>\n";
    }
    return svg + "</g>\n";
}

std::string legend() {
    std::string svg = "<g font-size=\"14\">\n";
    double legendY = kTop + 10;
    for (const Line& line : kLines) {
        legendEntry(svg, legendY, line.name, line.colour, "", 32);
        legendY += 24;
    }
    return svg + "</g>\n";
}

// The chart of a train log's checks: two panels over the same games, the exact shares against
// the random player above, the positions not minimax-optimal below.
constexpr double kSharesBottom = 215, kCountsTop = 245;

// The values here are percentages or counts, while the members of Share are fractions. Lambdas
// without captures convert to the plain function pointer, so the tables need no std::function.
struct ChecksLine {
    const char* name;
    const char* colour;
    const char* dashes;  // empty: solid
    double (*value)(const trainlog::Check&);
};
// Colour tells the outcome and dashes tell who moves first; checksLegend repeats both from this
// table.
const ChecksLine kShareLines[] = {
    {"wins, first", "#2ca02c", "", [](const trainlog::Check& c) { return c.first.wins; }},
    {"wins, second", "#2ca02c", "6 4", [](const trainlog::Check& c) { return c.second.wins; }},
    {"losses, first", "#d62728", "", [](const trainlog::Check& c) { return c.first.losses; }},
    {"losses, second", "#d62728", "6 4", [](const trainlog::Check& c) { return c.second.losses; }},
};
const ChecksLine kCountLine = {"not optimal", "#9467bd", "", [](const trainlog::Check& c) {
                                   return static_cast<double>(c.suboptimal);
                               }};

// Takes 0 to 100: 0 gives 215, 50 gives 142.5 and 100 gives 70.
double shareY(double percent) { return kSharesBottom - (kSharesBottom - kTop) * percent / 100; }

// The top of the count panel's scale and its step: 1, 2 or 5 times a power of ten, at most
// four steps, at least one.
std::pair<double, std::size_t> countScale(unsigned long most) {
    for (std::size_t magnitude = 1;; magnitude *= 10) {
        for (const std::size_t m : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
            const std::size_t step = m * magnitude;
            if (most <= 4 * step) {
                // Rounds up to whole steps. For most = 9 the step is 5 and the top 10; for 37 they
                // are 10 and 40. For 0 the lower limit of one step makes the top 1, which matters
                // because the count scale divides by it.
                const std::size_t steps = std::max<std::size_t>((most + step - 1) / step, 1);
                return {static_cast<double>(steps * step), step};
            }
        }
    }
}

std::string checksHeading(const std::vector<trainlog::Check>& checks, const std::string& source) {
    const trainlog::Check& last = checks.back();
    return opening("Checks of a training run",
                   "Exact shares against random play and positions not minimax-optimal",
                   fromSource(source) + std::to_string(checks.size()) +
                       (checks.size() == 1 ? " check, " : " checks, ") +
                       gamesText(static_cast<std::size_t>(last.games)) +
                       (last.unbeatable() ? ", certified unbeatable" : ", not certified"));
}

std::string checksAxes(double countTop, std::size_t countStep) {
    std::string svg = "<g font-size=\"12\" text-anchor=\"end\">\n";
    for (int percent = 0; percent <= 100; percent += 25) {
        yTick(svg, shareY(percent), std::to_string(percent) + " %", percent > 0);
    }
    const auto countY = [&](double count) {
        return kBottom - (kBottom - kCountsTop) * count / countTop;
    };
    for (std::size_t count = 0; static_cast<double>(count) <= countTop; count += countStep) {
        yTick(svg, countY(static_cast<double>(count)), std::to_string(count), count > 0);
    }
    svg += "</g>\n";
    svg += panelAxes(kTop, kSharesBottom) + panelLabel(kTop, kSharesBottom, "share vs random");
    svg += panelAxes(kCountsTop, kBottom) + panelLabel(kCountsTop, kBottom, "not optimal");
    return svg + gamesLabel();
}

// One line with a dot at each check, so that a lone check shows too.
std::string checksLine(const std::vector<trainlog::Check>& checks, const ChecksLine& line,
                       const Frame& frame, const std::function<double(double)>& y) {
    const std::vector<std::size_t> picked = pickedPoints(checks.size());
    std::string points, dots;
    for (std::size_t i : picked) {
        const std::string at = number(frame.x(static_cast<double>(checks[i].games))) + ',' +
                               number(y(line.value(checks[i])));
        points += (points.empty() ? "" : " ") + at;
        // The dot reuses the rounded text of the polyline's point, so the two cannot drift apart
        // by rounding.
        const std::size_t comma = at.find(',');
        dots += "<circle cx=\"" + at.substr(0, comma) + "\" cy=\"" + at.substr(comma + 1) +
                "\" r=\"2.5\"/>\n";
    }
    std::string svg = "<polyline stroke=\"" + std::string(line.colour) + "\"";
    if (*line.dashes) svg += " stroke-dasharray=\"" + std::string(line.dashes) + "\"";
    svg += " points=\"" + points + "\"/>\n";
    // The group sets its own fill because the enclosing group in renderChecksSvg has fill none,
    // which would leave the dots invisible.
    return svg + "<g fill=\"" + line.colour + "\" stroke=\"none\">\n" + dots + "</g>\n";
}

std::string checksLegend() {
    std::string svg = "<g font-size=\"13\">\n";
    double legendY = kTop + 10;
    for (const ChecksLine& line : kShareLines) {
        legendEntry(svg, legendY, line.name, line.colour, line.dashes, 30);
        legendY += 22;
    }
    legendEntry(svg, kCountsTop + 10, kCountLine.name, kCountLine.colour, kCountLine.dashes, 30);
    return svg + "</g>\n";
}

}  // namespace

std::string renderChecksSvg(const std::vector<trainlog::Check>& checks, const std::string& source) {
    if (checks.empty()) return "";
    // The last check sets the scale, so the checks must come in rising order of games; an earlier
    // one with more games would fall right of the plot.
    const Frame frame{std::max<std::size_t>(static_cast<std::size_t>(checks.back().games), 1)};
    unsigned long most = 0;
    for (const trainlog::Check& c : checks) most = std::max(most, c.suboptimal);
    const auto [countTop, countStep] = countScale(most);
    std::string svg =
        checksHeading(checks, source) + checksAxes(countTop, countStep) + xAxis(frame);
    // The mark crosses both panels at the last check. Its label is anchored at its end and so
    // grows leftwards, away from the legend.
    if (checks.back().unbeatable()) {
        const std::string at = number(frame.x(static_cast<double>(checks.back().games)));
        svg += "<line x1=\"" + at + "\" y1=\"" + number(kTop) + "\" x2=\"" + at + "\" y2=\"" +
               number(kBottom) + "\" stroke=\"#7f7f7f\" stroke-dasharray=\"2 3\"/>\n";
        svg += "<text x=\"" + at + "\" y=\"" + number(kTop - 6) +
               "\" text-anchor=\"end\" font-size=\"12\" fill=\"#555555\">certified</text>\n";
    }
    svg += "<g fill=\"none\" stroke-width=\"2\" stroke-linejoin=\"round\">\n";
    for (const ChecksLine& line : kShareLines) svg += checksLine(checks, line, frame, shareY);
    // A structured binding cannot be captured before C++20.
    svg += checksLine(checks, kCountLine, frame, [top = countTop](double count) {
        return kBottom - (kBottom - kCountsTop) * count / top;
    });
    return svg + "</g>\n" + checksLegend() + "</svg>\n";
}

std::string renderSvg(const std::vector<Share>& shares, std::size_t window,
                      const std::string& source) {
    // No shares still give a full chart, with axes from 0 to 1 and empty polylines, whereas
    // renderChecksSvg returns an empty string for no checks.
    const Frame frame{shares.empty() ? 1 : std::max<std::size_t>(shares.back().game, 1)};
    return heading(shares, window, source) + yAxis() + xAxis(frame) + axesAndLabels() +
           curves(shares, window, frame) + legend() + "</svg>\n";
}

}  // namespace curve
