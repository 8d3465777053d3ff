// The page without a server's engine, through its C API as the page's worker calls it
// (browser/EngineApi.h), natively: serve's rooms on a table of the browser's files, a run
// played in the worker's steps with the table saved after every check, stopped and resumed,
// a second tab that only reads, and a file read as check reads it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "browser/EngineApi.h"
#include "browser/FileStore.h"
#include "learning/Table.h"
#include "service/TrainLoop.h"

namespace {

using Json = nlohmann::json;

std::string outBytes() { return std::string(trisolo_out_data(), trisolo_out_size()); }

struct Answer {
    int status;
    Json body;
};

Answer request(const std::string& method, const std::string& target, const std::string& body = "") {
    const int status = trisolo_request(method.c_str(), target.c_str(), body.data(), body.size());
    const std::string text = outBytes();
    return {status, text.empty() ? Json() : Json::parse(text)};
}

// The event names of the stream's new text, in order.
std::vector<std::string> eventNames() {
    trisolo_events();
    std::vector<std::string> names;
    const std::string text = outBytes();
    for (std::size_t at = text.find("event: "); at != std::string::npos;
         at = text.find("event: ", at + 1)) {
        names.push_back(text.substr(at + 7, text.find('\n', at) - at - 7));
    }
    return names;
}

std::vector<std::string> written() {
    trisolo_written();
    std::vector<std::string> names;
    std::string text = outBytes();
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        names.push_back(text.substr(at, end - at));
    }
    return names;
}

std::string tableBytes() {
    trisolo_table();
    return outBytes();
}

std::string file(const char* name) {
    return trisolo_file(name) < 0 ? std::string("(none)") : outBytes();
}

// What train writes for the run `body` stands for, from an empty table.
std::string trained(const trainloop::Settings& s) {
    learning::Table table;
    trainloop::run(table, s, [](const trainloop::Progress&) { return true; });
    return table.encode();
}

class BrowserEngine : public ::testing::Test {
protected:
    void SetUp() override { browser::files::clear(); }
    void TearDown() override { browser::files::clear(); }

    // Plays the run in the worker's steps; the steps it took.
    static int steps(int games) {
        int taken = 0;
        while (trisolo_step(games) >= 0) ++taken;
        return taken + 1;
    }
};

// A seeded run played in steps of a few hundred games leaves train's bytes, kept among the
// browser's files after every check; a new engine on those files (a reload) has the same table.
TEST_F(BrowserEngine, ARunInStepsLeavesTrainsTableSavedAfterEveryCheckAndAReloadKeepsIt) {
    ASSERT_EQ(trisolo_open(0), 0);
    Answer s = request("GET", "/api/summary");
    ASSERT_EQ(s.status, 200);
    EXPECT_EQ(s.body["records"], 0);
    EXPECT_EQ(s.body["file"], "agents.dat");
    EXPECT_FALSE(s.body["readOnly"]);
    EXPECT_TRUE(s.body["learnAllowed"]);
    EXPECT_EQ(request("GET", "/api/train/events").status, 200);
    EXPECT_EQ(eventNames(), std::vector<std::string>{"reset"});

    const Answer a = request("POST", "/api/train", R"({"seed": 4, "chunk": 700})");
    ASSERT_EQ(a.status, 202);
    EXPECT_EQ(trisolo_training(), 1);
    int checks = 0, saves = 0;
    while (trisolo_step(300) >= 0) {
        for (const std::string& name : eventNames()) checks += name == "check";
        const std::vector<std::string> names = written();
        saves += static_cast<int>(names.size());
        for (const std::string& name : names) EXPECT_EQ(name, "agents.dat");
    }
    const std::vector<std::string> last = eventNames();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), "done");
    EXPECT_GT(checks, 3);
    EXPECT_GE(saves, checks - 1);  // every check after the first games

    trainloop::Settings s4;
    s4.seed = 4;
    s4.chunk = 700;
    const std::string expected = trained(s4);
    EXPECT_TRUE(tableBytes() == expected);
    EXPECT_TRUE(file("agents.dat") == expected);
    EXPECT_EQ(request("GET", "/api/summary").body["training"]["running"], false);

    ASSERT_EQ(trisolo_open(0), 0);
    EXPECT_TRUE(tableBytes() == expected);
    EXPECT_EQ(request("GET", "/api/eval").body["verdict"]["unbeatable"], true);
}

// A stop between steps pauses the run after the check it makes; Resume goes on with the games
// the run without the stop plays, a game of the person's in between.
TEST_F(BrowserEngine, AStopBetweenStepsAndAResumeGiveTheTableOfTheRunWithoutTheStop) {
    ASSERT_EQ(trisolo_open(0), 0);
    request("GET", "/api/train/events");
    const std::string run = R"({"seed": 6, "chunk": 400, "learner": "sarsa"})";
    ASSERT_EQ(request("POST", "/api/train", run).status, 202);
    for (int k = 0; k < 5; ++k) ASSERT_EQ(trisolo_step(250), 0);
    EXPECT_EQ(request("POST", "/api/train/stop").body["stopping"], true);
    // The next step sees the stop.
    EXPECT_EQ(trisolo_step(250), -1);
    std::vector<std::string> names = eventNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "done");
    Answer s = request("GET", "/api/summary");
    EXPECT_EQ(s.body["training"], (Json{{"running", false}, {"resumable", true}}));

    const Answer game = request("POST", "/api/games", R"({"opponent": "random", "first": "me"})");
    ASSERT_EQ(game.status, 201);
    EXPECT_EQ(request("POST", "/api/games/" + game.body["id"].get<std::string>() + "/moves",
                      R"({"cell": 4})")
                  .status,
              200);

    const Answer resumed = request("POST", "/api/train/resume");
    ASSERT_EQ(resumed.status, 202);
    EXPECT_EQ(resumed.body["seed"], 6);
    steps(250);
    names = eventNames();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.front(), "resume");
    EXPECT_EQ(names.back(), "done");

    trainloop::Settings s6;
    s6.seed = 6;
    s6.chunk = 400;
    s6.learner = namedplayers::Kind::Sarsa;
    EXPECT_TRUE(tableBytes() == trained(s6));
    EXPECT_EQ(request("POST", "/api/train/resume").status, 409);
}

// A tab that does not keep the table reads it and says why it neither trains nor learns.
TEST_F(BrowserEngine, ATabThatDoesNotKeepTheTableOnlyReadsIt) {
    ASSERT_EQ(trisolo_open(0), 0);
    ASSERT_EQ(request("POST", "/api/train", R"({"seed": 1, "maxGames": 500})").status, 202);
    steps(1000);
    const std::string kept = file("agents.dat");
    ASSERT_NE(kept, "(none)");
    written();

    ASSERT_EQ(trisolo_open(1), 0);
    const Answer s = request("GET", "/api/summary");
    EXPECT_TRUE(s.body["readOnly"]);
    EXPECT_FALSE(s.body["learnAllowed"]);
    EXPECT_NE(s.body["readOnlyWhy"].get<std::string>().find("another tab"), std::string::npos);
    EXPECT_EQ(request("POST", "/api/train", "{}").status, 403);
    EXPECT_EQ(request("POST", "/api/games", R"({"learn": true})").status, 403);
    const Answer game = request("POST", "/api/games", R"({"opponent": "q", "first": "me"})");
    ASSERT_EQ(game.status, 201);
    EXPECT_TRUE(tableBytes() == kept);
    EXPECT_TRUE(written().empty());
}

// A file is read with the program's reader: a damaged one gives the records before its first
// problem and check's words for it; the table read is those records, as the file holds them.
TEST_F(BrowserEngine, AFileIsReadAsCheckReadsIt) {
    ASSERT_EQ(trisolo_open(0), 0);
    trainloop::Settings s;
    s.seed = 2;
    s.maxGames = 300;
    const std::string whole = trained(s);
    std::string damaged = whole;
    // The second record's first move off the board.
    const std::size_t second = 12 + 5 * static_cast<std::size_t>(whole[4]);
    damaged[second + 8] = 9;
    for (const bool clean : {true, false}) {
        const std::string& bytes = clean ? whole : damaged;
        trisolo_read("t.dat", bytes.data(), bytes.size());
        const Json read = Json::parse(outBytes());
        trisolo_read_table();
        const std::string table = outBytes();
        if (clean) {
            EXPECT_TRUE(read["clean"]);
            EXPECT_TRUE(table == whole);
            EXPECT_EQ(read["check"].get<std::string>().substr(
                          read["check"].get<std::string>().rfind('\n')),
                      "\nfirst problem: none");
        } else {
            EXPECT_FALSE(read["clean"]);
            const std::string check = read["check"];
            EXPECT_EQ(check.rfind("file: t.dat\nrecords: ", 0), 0u) << check;
            EXPECT_NE(check.find("\nfirst problem: at byte " +
                                 std::to_string(read["offset"].get<long>()) + ": " +
                                 read["reason"].get<std::string>()),
                      std::string::npos)
                << check;
            EXPECT_TRUE(whole.compare(0, table.size(), table) == 0);
            EXPECT_LT(table.size(), whole.size());
        }
    }
    // Reading changes nothing of the table.
    EXPECT_EQ(request("GET", "/api/summary").body["records"], 0);
}

}  // namespace
