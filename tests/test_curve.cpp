/*
 * Tests the path from a game log to a learning curve: result lines are read as wins, draws and
 * losses, these are turned into rolling shares, and the shares are written as CSV rows or drawn as
 * an SVG chart. Each stage is checked against values worked out by hand. A chart is not compared
 * as text: a small XML reader checks that it is well formed and returns its elements as a flat
 * list in document order, from which the tests pick labels, strokes and line points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "service/Lines.h"
#include "tools/curve/CurveChart.h"
#include "tools/curve/CurveLog.h"
#include "tools/curve/CurveShares.h"

namespace {

using curve::Result;
using curve::Share;
constexpr Result W = Result::Win, D = Result::Draw, L = Result::Loss;

// The learner's result of every game in `log`, in order.
std::vector<Result> read(const std::string& log) {
    std::istringstream in(log);
    std::vector<Result> results;
    Result outcome = Result::Draw;
    for (std::string line; lines::read(in, line);) {
        // The outcome is stored only when the line is accepted as a result, so the Draw it starts
        // with is never counted by itself.
        if (curve::readResult(line, outcome)) results.push_back(outcome);
    }
    return results;
}

// The cases depend on this exact wording: a leading space, a lower-case first letter or no space
// after the colon makes a line that must not count.
std::string result(const std::string& winner) { return "Fine gioco. Ha vinto: " + winner; }

TEST(Curve, ResultsComeFromWholeResultLinesInOrder) {
    struct Case {
        const char* what;
        std::string log;
        std::vector<Result> expected;
    };
    const std::string board = " |X| \n-----\nO| | \n-----\n | | \n\n";
    // The AI names are the learner and count as wins, the Latin-1 word for a draw counts as a
    // draw, and any other winner in these rows is a loss. With two workers the results are taken
    // in the order their lines appear, whichever worker wrote them. The CRLF and missing-newline
    // rows must read like plain ones.
    const Case cases[] = {
        {"every name",
         result("AI:Sarsa") + "\n" + result("AI:QLearning") + "\n" + result("AI:Q-Learning") +
             "\n" + result("Parit\xE0") + "\n" + result("Min-Max algorithm") + "\n" +
             result("RandomPlayer") + "\n" + result("Min-Max") + "\n" + result("Umano") + "\n",
         {W, W, W, D, L, L, L, L}},
        {"other lines",
         "Inizio programma\n### Iterazione numero: 1 of 2 ###\nr:0.06\n" + board +
             " -------  Tocca a: Min-Max -------\n" + result("RandomPlayer") +
             "\n### Riepilogo: ###\nVittorie AI:Sarsa: 1\nParit\xE0: 0\n" + " " +
             result("AI:Sarsa") + "\n" + "Fine gioco. Ha vinto:AI:Sarsa\n" +
             "fine gioco. Ha vinto: AI:Sarsa\n" + "Thread #0: 100% done!\n",
         {L}},
        {"two workers",
         "### Iterazione numero: 1 of 2 ###\n### Iterazione numero: 1 of 2 ###\n" + board +
             result("Parit\xE0") + "\n" + board + result("AI:QLearning") +
             "\nThread #1: 50% done!\n### Iterazione numero: 2 of 2 ###\n" +
             result("Min-Max algorithm") + "\nThread #0: 50% done!\n" +
             result("Min-Max algorithm") + "\n",
         {D, W, L, L}},
        {"CRLF",
         result("Parit\xE0") + "\r\n" + board + "\r\n" + result("AI:Sarsa") + "\r\n" +
             result("Umano") + "\r\n",
         {D, W, L}},
        {"no final newline", result("RandomPlayer") + "\n" + result("Parit\xE0"), {L, D}},
        {"empty", "", {}},
        {"no result line", "Inizio programma\n" + board + "Programma concluso correttamente\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.log), c.expected) << c.what;
}

TEST(Curve, RollingSharesOfAHandCheckedSequence) {
    const std::vector<Result> games = {W, D, L, W, W};
    struct Case {
        std::size_t window;
        std::vector<Share> expected;
    };
    const double third = 1.0 / 3;
    // Each row starts with the 1-based number of the last game in its window, so the first share
    // appears once a window is full: window 2 starts at game 2 with W and D, giving 0.5, 0.5, 0.
    // Five games and window 2 make 5 - 2 + 1 = 4 shares. Window 0 gives none.
    const Case cases[] = {
        {1, {{1, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, 0, 1}, {4, 1, 0, 0}, {5, 1, 0, 0}}},
        {2, {{2, 0.5, 0.5, 0}, {3, 0, 0.5, 0.5}, {4, 0.5, 0, 0.5}, {5, 1, 0, 0}}},
        {3, {{3, third, third, third}, {4, third, third, third}, {5, 2 * third, 0, third}}},
        {5, {{5, 0.6, 0.2, 0.2}}},
        {9, {{5, 0.6, 0.2, 0.2}}},  // a window longer than the log takes the whole log
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.window));
        const std::vector<Share> shares = curve::rollingShares(games, c.window);
        // A fatal check, because the loop below indexes both lists by the same position.
        ASSERT_EQ(shares.size(), c.expected.size());
        for (std::size_t i = 0; i < shares.size(); ++i) {
            EXPECT_EQ(shares[i].game, c.expected[i].game);
            EXPECT_DOUBLE_EQ(shares[i].wins, c.expected[i].wins) << shares[i].game;
            EXPECT_DOUBLE_EQ(shares[i].draws, c.expected[i].draws) << shares[i].game;
            EXPECT_DOUBLE_EQ(shares[i].losses, c.expected[i].losses) << shares[i].game;
        }
    }
    EXPECT_TRUE(curve::rollingShares({}, 3).empty());
}

// Expands runs into single games, so {W, 59}, {D, 10}, {L, 31} becomes 100 results in that order.
std::vector<Result> repeat(const std::vector<std::pair<Result, int>>& runs) {
    std::vector<Result> out;
    for (const auto& run : runs) out.insert(out.end(), run.second, run.first);
    return out;
}

TEST(Curve, CsvRowsRoundEachShareToFourDecimalsHalvesUp) {
    struct Case {
        std::vector<Result> games;
        std::size_t window;
        std::string expected;
    };
    const std::string header = "game,wins,draws,losses\n";
    // Each column is rounded by itself, so a row need not add up to 1: 1/32 and 31/32 are 0.03125
    // and 0.96875, written as 0.0313 and 0.9688. With no shares the header is still written.
    const Case cases[] = {
        {{}, 1, header},
        {repeat({{W, 59}, {D, 10}, {L, 31}}), 100, header + "100,0.5900,0.1000,0.3100\n"},
        {{W, D, L, W, W},
         3,
         header + "3,0.3333,0.3333,0.3333\n4,0.3333,0.3333,0.3333\n5,0.6667,0.0000,0.3333\n"},
        // Halves held exactly by a double (1/32) and stored a little below (57/800 = 0.07125).
        {repeat({{W, 1}, {L, 31}}), 32, header + "32,0.0313,0.0000,0.9688\n"},
        {repeat({{W, 57}, {D, 743}}), 800, header + "800,0.0713,0.9288,0.0000\n"},
        {{L, L}, 1, header + "1,0.0000,0.0000,1.0000\n2,0.0000,0.0000,1.0000\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        curve::writeCsv(out, curve::rollingShares(c.games, c.window));
        EXPECT_EQ(out.str(), c.expected);
    }
}

// Just enough of an XML reader to hold the chart to the rules a browser holds it to: one root
// element, matched tags, quoted attributes, only known entities, and no stray '<' or '&'.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    // Text directly inside this element, with the pieces around child elements joined. Entities
    // stay as written, here and in attribute values, so a test sees "&lt;" and not "<".
    std::string text;
};

// Each '&' must be followed by a ';', and what lies between must be one of the five predefined
// names. Numeric references such as "&#1;" are refused too.
bool entitiesValid(const std::string& s) {
    for (std::size_t at = s.find('&'); at != std::string::npos; at = s.find('&', at + 1)) {
        const std::size_t end = s.find(';', at);
        if (end == std::string::npos) return false;
        const std::string name = s.substr(at + 1, end - at - 1);
        if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos")
            return false;
    }
    return true;
}

// Returns the elements in the order their tags open. The caller passes an empty problem, which
// stays empty for an accepted document. Errors that leave the position unclear return at once with
// the elements read so far; the others are noted and reading goes on, so a later problem can
// replace an earlier one.
std::vector<Element> parseXml(const std::string& doc, std::string& problem) {
    std::vector<Element> elements;
    // Stack of the elements not yet closed, held as indices because growing the element list would
    // invalidate pointers into it.
    std::vector<std::size_t> open;
    std::size_t roots = 0;
    std::size_t at = 0;
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (doc.compare(0, declaration.size(), declaration) != 0) {
        problem = "no XML declaration";
        return elements;
    }
    at = declaration.size();
    const auto isName = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' || c == '_';
    };
    const auto skipSpace = [&] {
        while (at < doc.size() && std::isspace(static_cast<unsigned char>(doc[at]))) ++at;
    };
    while (at < doc.size()) {
        if (doc[at] != '<') {
            // With no further '<' the search gives npos, and the minimum turns that into the end
            // of the document.
            const std::size_t end = std::min(doc.find('<', at), doc.size());
            const std::string text = doc.substr(at, end - at);
            at = end;
            if (!entitiesValid(text)) problem = "bad entity in text";
            if (open.empty()) {
                if (text.find_first_not_of(" \n") != std::string::npos) problem = "text outside";
            } else {
                elements[open.back()].text += text;
            }
        } else if (doc.compare(at, 2, "</") == 0) {
            std::size_t end = at + 2;
            while (end < doc.size() && isName(doc[end])) ++end;
            const std::string name = doc.substr(at + 2, end - at - 2);
            // A closing tag must name the innermost open element. If the document ends inside the
            // tag, end equals its size, where a const string yields a null character, so this
            // reports a mismatch and does not read past the end.
            if (open.empty() || elements[open.back()].name != name || doc[end] != '>') {
                problem = "unmatched </" + name + ">";
                return elements;
            }
            open.pop_back();
            at = end + 1;
        } else {
            Element e;
            ++at;
            while (at < doc.size() && isName(doc[at])) e.name += doc[at++];
            // Each round reads one name="value" pair. Comments and CDATA are refused here: '!' is
            // not a name character, so the attribute name comes out empty.
            for (;;) {
                skipSpace();
                if (at >= doc.size()) {
                    problem = "unterminated <" + e.name;
                    return elements;
                }
                // The end of the tag is left unread, because the code after the loop must still
                // tell '>' from '/>'.
                if (doc[at] == '>' || doc.compare(at, 2, "/>") == 0) break;
                std::string name;
                while (at < doc.size() && isName(doc[at])) name += doc[at++];
                if (name.empty() || doc.compare(at, 2, "=\"") != 0 || e.attributes.count(name)) {
                    problem = "bad attribute in <" + e.name;
                    return elements;
                }
                // The position is at '=', so the value starts two characters on. For x="10" the
                // closing quote is four past '=', and 4 - 2 = 2 characters are taken.
                const std::size_t end = doc.find('"', at + 2);
                if (end == std::string::npos) {
                    problem = "unterminated attribute";
                    return elements;
                }
                e.attributes[name] = doc.substr(at + 2, end - at - 2);
                if (e.attributes[name].find('<') != std::string::npos ||
                    !entitiesValid(e.attributes[name]))
                    problem = "bad attribute value";
                at = end + 1;
            }
            // A tag that opens while nothing else is open is a root. This must be tested before
            // the element goes on the stack.
            if (open.empty() && ++roots > 1) problem = "second root <" + e.name;
            elements.push_back(e);
            // Only a tag ending in '>' waits for a closing tag and collects text; one ending in
            // '/>' is complete already.
            if (doc[at] == '>') {
                open.push_back(elements.size() - 1);
                ++at;
            } else {
                at += 2;
            }
        }
    }
    if (!open.empty()) problem = "<" + elements[open.back()].name + "> left open";
    if (roots != 1) problem = "no root";
    return elements;
}

// ASSERT macros need a function returning void, so failures here are only recorded and the
// elements are returned anyway. The list may therefore be empty, and callers that index it check
// first.
std::vector<Element> parsedSvg(const std::string& svg) {
    std::string problem;
    std::vector<Element> elements = parseXml(svg, problem);
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(elements.empty());
    if (!elements.empty()) {
        EXPECT_EQ(elements[0].name, "svg");
    }
    return elements;
}

// Splits the points attribute at white space into "x,y" pairs. A polyline without that attribute
// makes at() throw, which fails the test.
std::vector<std::pair<double, double>> points(const Element& polyline) {
    std::vector<std::pair<double, double>> out;
    std::istringstream in(polyline.attributes.at("points"));
    std::string point;
    while (in >> point) {
        const std::size_t comma = point.find(',');
        out.emplace_back(std::atof(point.substr(0, comma).c_str()),
                         std::atof(point.substr(comma + 1).c_str()));
    }
    return out;
}

// Keeps document order, which the tests rely on when they take the three polylines as wins, draws
// and losses.
std::vector<Element> named(const std::vector<Element>& elements, const std::string& name) {
    std::vector<Element> out;
    for (const Element& e : elements)
        if (e.name == name) out.push_back(e);
    return out;
}

// Shares of `count` windows: all losses, but the last window all wins.
std::vector<Share> losingThenWinning(std::size_t count) {
    // Needs a count of at least 1, since the last share is overwritten. Game numbers start at 10,
    // as for windows of 10 games, so 3 windows end at games 10, 11 and 12. The odd last window
    // shows whether thinning out the points lost it.
    std::vector<Share> shares;
    for (std::size_t i = 0; i < count; ++i) shares.push_back({10 + i, 0, 0, 1});
    shares.back() = {10 + count - 1, 1, 0, 0};
    return shares;
}

TEST(Curve, ChartIsOneSvgDocumentWithThreeLinesAndTheirLegend) {
    const std::vector<Share> shares = curve::rollingShares(repeat({{W, 30}, {D, 10}, {L, 20}}), 25);
    const std::vector<Element> elements = parsedSvg(curve::renderSvg(shares, 25, ""));
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements[0].attributes.at("version"), "1.1");
    EXPECT_EQ(elements[0].attributes.at("xmlns"), "http://www.w3.org/2000/svg");
    EXPECT_EQ(elements[0].attributes.at("viewBox"), "0 0 800 450");
    EXPECT_EQ(elements[1].name, "title");
    EXPECT_NE(elements[1].text.find("window of 25 games"), std::string::npos);

    std::vector<std::string> texts;
    for (const Element& e : named(elements, "text")) texts.push_back(e.text);
    // Whole texts are compared, so "0" does not also match "0 %". The "60" is the last game
    // number, 30 + 10 + 20.
    for (const char* wanted : {"wins", "draws", "losses", "games", "0 %", "100 %", "0", "60"}) {
        EXPECT_EQ(std::count(texts.begin(), texts.end(), wanted), 1) << wanted;
    }

    const std::vector<Element> lines = named(elements, "polyline");
    ASSERT_EQ(lines.size(), 3u);
    std::vector<std::string> colours;
    for (const Element& line : lines) colours.push_back(line.attributes.at("stroke"));
    EXPECT_NE(colours[0], colours[1]);
    EXPECT_NE(colours[1], colours[2]);
    EXPECT_NE(colours[0], colours[2]);
    // Each colour is shown once more in the legend.
    for (const std::string& colour : colours) {
        // Two uses are expected, the line itself and its legend mark. The count() test comes first
        // so that at() is not called on elements without a stroke.
        int uses = 0;
        for (const Element& e : elements)
            uses += e.attributes.count("stroke") && e.attributes.at("stroke") == colour;
        EXPECT_EQ(uses, 2) << colour;
    }
}

TEST(Curve, ChartLinesHaveAPointAWindowUpToTheLimitKeepingTheLast) {
    // A single window is still drawn with two points, and above the limit the number of points
    // stays at kMaxPoints however many windows there are.
    const std::pair<std::size_t, std::size_t> cases[] = {
        // windows, points of each line
        {1, 2},
        {2, 2},
        {7, 7},
        {curve::kMaxPoints, curve::kMaxPoints},
        {curve::kMaxPoints + 1, curve::kMaxPoints},
        {25000, curve::kMaxPoints},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " windows");
        const std::vector<Element> lines =
            named(parsedSvg(curve::renderSvg(losingThenWinning(c.first), 10, "")), "polyline");
        ASSERT_EQ(lines.size(), 3u);
        const auto wins = points(lines[0]), draws = points(lines[1]), losses = points(lines[2]);
        ASSERT_EQ(wins.size(), c.second);
        ASSERT_EQ(draws.size(), c.second);
        ASSERT_EQ(losses.size(), c.second);
        // The x values must strictly increase, so even the two points made from one window lie
        // apart.
        for (std::size_t i = 1; i < wins.size(); ++i) EXPECT_LT(wins[i - 1].first, wins[i].first);
        // Higher shares are drawn higher up, and the last window is never dropped.
        const double top = wins.back().second, bottom = draws.back().second;
        // In SVG y grows downwards, so a share of 1 has the smaller y. The last window is all
        // wins, which puts wins at the top and both draws and losses at the bottom.
        EXPECT_LT(top, bottom);
        EXPECT_EQ(losses.back().second, bottom);
        // With one window the first point shows that same winning window, so the losing start can
        // be checked only from two windows on.
        if (c.first > 1) {
            EXPECT_EQ(wins.front().second, bottom);
            EXPECT_EQ(losses.front().second, top);
        }
    }
}

TEST(Curve, LogNameInTheChartIsEscapedAndMadeValidUtf8) {
    // Mixes markup characters, a control character, a lone lead byte, a valid two-byte letter, an
    // encoded surrogate and a valid four-byte character. The valid sequences must come through
    // unchanged. The surrogate is replaced byte by byte, which is why three replacement characters
    // stand in a row in the expected text.
    const std::string name = "a<b & \"c\" 'd'>\x01 \xE0 \xC3\xA0 \xED\xA0\x80 \xF0\x9F\x8E\xB2.log";
    const std::string svg = curve::renderSvg(losingThenWinning(3), 10, name);
    const std::vector<Element> elements = parsedSvg(svg);
    const std::string replacement = "\xEF\xBF\xBD";
    bool found = false;
    for (const Element& e : named(elements, "text")) {
        // Picks out the label by its escaped beginning and skips the other texts. The flag makes
        // the test fail if no label matches, where the loop alone would pass without comparing
        // anything.
        if (e.text.rfind("a&lt;", 0) != 0) continue;
        found = true;
        EXPECT_EQ(e.text, "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;" + replacement + " " +
                              replacement + " \xC3\xA0 " + replacement + replacement + replacement +
                              " \xF0\x9F\x8E\xB2.log, 12 games");
    }
    EXPECT_TRUE(found) << svg;
}

}  // namespace
