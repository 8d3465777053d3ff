/*
 * Tests how the learning table is kept on disk: the exact bytes of a saved record, what loading
 * accepts, refuses and reports, and what a failed save leaves behind. The tests work on the shared
 * AiPlayer::states, filling it directly or through a learner's lookup, then save or load a file in
 * a temporary folder while the console output is captured. Expected files are given as literal
 * bytes or built from records, and messages are compared as whole text, so a change of wording
 * fails here too. Some tests rely on Linux: /proc/self/fd, /dev/full and a file size limit set in
 * a forked child.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "base/Console.h"
#include "board/StdState.h"
#include "driver/ProgramFile.h"
#include "learning/AiPlayer.h"
#include "learning/Table.h"
#include "storage/DataFile.h"
#include "tests/LearningSupport.h"

namespace {

using Cells = std::vector<char>;
using Values = std::vector<float>;

// The smallest learning player: gives the tests the protected record lookup.
class Learner : public AiPlayer {
public:
    // The overrides are stubs that satisfy the abstract base; the tests call nothing on a Learner
    // but lookupState.
    Learner() : AiPlayer("test", 1) {}
    char getAction(IState*) override { return 0; }
    IState* takeAction(IState*, char) override { return nullptr; }
    void gameEnded(IState*) override {}
    using AiPlayer::lookupState;
};

// The record of board 15784 (X on 0, 2, 5, 7; O on 1, 3, 4, 8) with move 6 at 7.2, not over.
const std::string kExample =
    bytesOf({0xa8, 0x3d, 0, 0, 1, 0, 0, 0, 6, 0x66, 0x66, 0xe6, 0x40, 0xff, 0xff, 0xff, 0xff});

// The record of the empty board, 57 bytes: id 0 and count 9 in four bytes each, the moves 0 to 8
// in one byte each, nine zero floats (36 bytes), and winner -1 as four 0xff bytes. It is spelled
// out by hand, like kExample, so that the format is pinned without help from the code that writes
// it.
std::string emptyBoardRecord() {
    std::string r = bytesOf({0, 0, 0, 0, 9, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    r += std::string(36, '\0');
    r += bytesOf({0xff, 0xff, 0xff, 0xff});
    return r;
}

// Encodes one record with the data file's own writer. The damage cases depend on it writing bad
// ids, moves and winners just as they are given.
std::string record(unsigned int id, const Cells& actions, const Values& q, int winner) {
    std::string out;
    datafile::appendRecord(out, id, actions, q, winner);
    return out;
}

// The fixture's name hides learning::Table inside these tests, which is why the program's table is
// written with its namespace.
class Table : public FreshTable {
protected:
    // Puts a record straight into the table with no check of its moves. The id must be new: the
    // map holds raw pointers, and assigning over an existing entry would lose the old record.
    static void add(unsigned int id, Cells actions, Values q, int winner) {
        AiPlayer::states[id] = new AiState(id, std::move(actions), std::move(q), winner);
    }
    // Returns what the call printed; the Capture has to exist before the call or the text would go
    // to the real console.
    static std::string save(const std::string& file) {
        Capture out;
        AiPlayer::saveData(file);
        return out.text();
    }
    static std::string load(const std::string& file) {
        Capture out;
        AiPlayer::loadData(file);
        return out.text();
    }
    // The same through the program's own walk, which words every outcome.
    static std::string programSave(const std::string& file) {
        Capture out;
        programfile::save(learning::Table::program(), file);
        return out.text();
    }
    // Unlike load, this reports damage in full, and a later programSave of the same file acts on
    // what was found here.
    static std::string programLoad(const std::string& file) {
        Capture out;
        programfile::load(learning::Table::program(), file);
        return out.text();
    }
    // GoogleTest builds a new fixture object for each test, so no two tests share a folder.
    TempDir dir;
};

// First a record added by hand, then one the lookup creates for an unseen position. The second
// shows what a new record holds: every free cell as a move, in ascending order, with value 0 and
// winner -1.
TEST_F(Table, RecordsAreWrittenByteForByte) {
    add(15784, {6}, {7.2f}, -1);
    const std::string file = dir.file("a.dat");
    EXPECT_EQ(save(file), "AiPlayer::saveData(" + file + ")\n");
    EXPECT_EQ(readBytes(file), kExample);

    clear();
    Learner learner;
    StdState empty(Cells(9, 0));
    learner.lookupState(&empty);
    save(file);
    EXPECT_EQ(readBytes(file), emptyBoardRecord());
    EXPECT_EQ(readBytes(file).size(), 57u);
}

// The ids go in as 5, 3, 12 and must come out as 3, 5, 12. These records are only written, never
// loaded, so it does not matter that board 5 (2 + 1*3) has its cell 0 taken while 0 is among its
// moves.
TEST_F(Table, RecordsAreWrittenInAscendingId) {
    add(5, {0, 3, 4}, {1, 2, 3}, -1);
    add(3, {0, 2}, {4, 5}, -1);
    add(12, {0, 1, 3}, {6, 7, 8}, -1);
    const std::string file = dir.file("order.dat");
    save(file);
    EXPECT_EQ(readBytes(file), record(3, {0, 2}, {4, 5}, -1) + record(5, {0, 3, 4}, {1, 2, 3}, -1) +
                                   record(12, {0, 1, 3}, {6, 7, 8}, -1));
}

// The records cover the ends of the format: id 0 with moves out of order, which must keep that
// order, id 19682 (3^9 - 1, every cell O) with no moves at all, and 6561 (3^8, O on cell 8 alone).
// The values include -0.0f and the smallest denormal, which a detour through text or arithmetic
// could change.
TEST_F(Table, SaveThenLoadGivesTheSameTableBitForBit) {
    const float tiniest = std::numeric_limits<float>::denorm_min();
    add(0, {8, 0, 4, 1, 2, 3, 5, 6, 7}, {-0.0f, 1e-30f, 51, -100, 7.2f, tiniest, 3, 2, 1}, -1);
    add(15784, {6}, {7.2f}, -1);
    add(19682, {}, {}, 2);
    add(6561, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 8}, -1);
    add(1 + 3 + 9, {3, 4, 5, 6, 7, 8}, Values(6, 0.5f), 1);  // won by the top row
    const std::string file = dir.file("round.dat");
    save(file);

    struct Snapshot {
        Cells board, actions;
        // Values are compared as bit patterns because -0.0f == 0.0f holds for floats and would
        // hide a lost sign.
        std::vector<std::uint32_t> bits;
        int winner;
        bool operator==(const Snapshot& o) const {
            return board == o.board && actions == o.actions && bits == o.bits && winner == o.winner;
        }
    };
    auto snapshot = [] {
        std::map<unsigned int, Snapshot> all;
        for (auto& e : AiPlayer::states) {
            Snapshot s{
                e.second->getBoard(), e.second->getActionsAvailable(), {}, e.second->getWinner()};
            for (float q : e.second->getQ()) {
                // memcpy is the well-defined way to read a float's bits; a pointer cast would
                // break the aliasing rules.
                std::uint32_t b;
                std::memcpy(&b, &q, sizeof b);
                s.bits.push_back(b);
            }
            EXPECT_EQ(e.first, e.second->getBoardId());
            all[e.first] = s;
        }
        return all;
    };
    const auto before = snapshot();
    // Without this the load would find every id already present and keep the old records, so the
    // comparison would prove nothing about the file.
    clear();
    EXPECT_EQ(load(file), "");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Table, EmptyTableWritesAnEmptyFileAndAnEmptyFileAddsNothing) {
    const std::string file = dir.file("empty.dat");
    // The file starts with 17 bytes, so a size of 0 afterwards shows that saving an empty table
    // really replaces the content.
    writeBytes(file, kExample);
    save(file);
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(load(file), "");
    EXPECT_TRUE(AiPlayer::states.empty());
}

// An id already in the table is not damage: the record in memory wins (99 stays, not the file's
// 7.2) and reading goes on. The same id twice within one file is damage, as the last case of the
// next but one test shows.
TEST_F(Table, LoadingKeepsARecordTheTableAlreadyHas) {
    add(15784, {6}, {99.0f}, -1);
    const std::string file = dir.file("dup.dat");
    writeBytes(file, emptyBoardRecord() + kExample);
    load(file);
    EXPECT_EQ(AiPlayer::states.size(), 2u);
    EXPECT_EQ(AiPlayer::states.at(15784)->getQ(6), 99.0f);
}

TEST_F(Table, MissingFileIsReportedAndLeavesTheTableAlone) {
    const std::string file = dir.file("none.dat");
    EXPECT_EQ(load(file), "Errore nell'apertura in lettura del file " + file + "\n");
    EXPECT_TRUE(AiPlayer::states.empty());
}

// Each case puts one bad record after two good ones and expects the message to give its start,
// byte 74 (57 + 17), and the exact reason. The two records before it stay in the table and nothing
// from it onwards is taken.
TEST_F(Table, DamagedFilesLoadTheRecordsBeforeTheFirstBadOne) {
    const std::string good = emptyBoardRecord() + kExample;  // two records, 74 bytes
    struct Case {
        const char* what;
        std::string bad;
        std::string reason;
    };
    // Board 2 (O on cell 0) is not among the good records, so that no bad one repeats an id.
    std::string repeated = record(2, {4, 4}, {0, 0}, -1);
    // Board ids are base 3 with cell 0 as the lowest digit, 1 for X and 2 for O: id 1 is a lone X
    // on cell 0, id 2 a lone O there.
    std::string occupied = record(1, {0}, {0}, -1);  // cell 0 holds X on board 1
    // The cuts of kExample fall after 5 bytes, inside the 8-byte header, after 12, inside the
    // float at bytes 9 to 12, and after 16, one short of the end. The count of 2^31 comes with no
    // moves behind it, yet the count is the reason expected, so it must be checked before anything
    // is read or allocated by it. Ids end at 19682 because nine cells of three states give 3^9 =
    // 19683 boards.
    const Case cases[] = {
        {"cut in the header", kExample.substr(0, 5), "record incompleto"},
        {"cut in the values", kExample.substr(0, 12), "record incompleto"},
        {"cut before the winner", kExample.substr(0, 16), "record incompleto"},
        {"count 10", record(2, Cells(10, 0), Values(10, 0), -1), "numero di mosse 10 oltre 9"},
        {"count 2^31", bytesOf({2, 0, 0, 0, 0, 0, 0, 0x80}), "numero di mosse 2147483648 oltre 9"},
        {"action 9", record(2, {9}, {0}, -1), "mossa 9 fuori dal tabellone"},
        {"action -1", record(2, {-1}, {0}, -1), "mossa -1 fuori dal tabellone"},
        {"repeated action", repeated, "mossa 4 ripetuta"},
        {"occupied cell", occupied, "mossa 0 su una casella occupata"},
        {"winner 7", record(2, {1}, {0}, 7), "codice vincitore 7 non valido"},
        {"winner -2", record(2, {1}, {0}, -2), "codice vincitore -2 non valido"},
        {"id 19683", record(19683, {}, {}, 0), "id di tabellone 19683 oltre 19682"},
        {"id 2^32-1", record(0xffffffffu, {}, {}, 0), "id di tabellone 4294967295 oltre 19682"},
        {"not over, no move", record(19682, {}, {}, -1), "partita non conclusa senza mosse"},
        {"open board, no move", record(2, {}, {}, 0), "posizione aperta senza mosse"},
        {"repeated board", kExample, "id di tabellone 15784 ripetuto"},
    };
    const std::string file = dir.file("bad.dat");
    for (const Case& c : cases) {
        // Each case needs an empty table; records left from the case before would satisfy the
        // checks below even if this load took nothing.
        clear();
        // A cut record ends the file; any other bad record has a good one after it.
        const bool cut = c.reason == "record incompleto";
        // Bytes appended to a cut record would be read as its missing part. Elsewhere the valid
        // record of board 5 shows that reading stops at the damage: were it taken, the table would
        // hold three records.
        writeBytes(file, good + c.bad + (cut ? "" : record(5, {2}, {1}, -1)));
        // The accented letter is the single byte 0xE8, as in Latin-1; the space after it ends the
        // hex escape.
        EXPECT_EQ(programLoad(file), "File " + file + " danneggiato al byte 74: " + c.reason +
                                         "; tenuti i 2 record precedenti, il resto \xE8 ignorato\n")
            << c.what;
        EXPECT_EQ(AiPlayer::states.size(), 2u) << c.what;
        EXPECT_EQ(AiPlayer::states.count(0), 1u) << c.what;
        EXPECT_EQ(AiPlayer::states.at(15784)->getQ(6), 7.2f) << c.what;
    }
}

// The load has to come first and under the same name: it is what makes the next save set the
// damaged file aside instead of just replacing it. The file breaks off 9 bytes into its second
// record, so only the empty board is read.
TEST_F(Table, DamagedFileIsKeptBesideTheNewOneAtTheNextSave) {
    const std::string file = dir.file("bad.dat");
    const std::string damaged = emptyBoardRecord() + kExample.substr(0, 9);
    writeBytes(file, damaged);
    programLoad(file);
    Learner learner;
    StdState position({1, 0, 0, 0, 0, 0, 0, 0, 0});
    // Adds a second record, board 1 with its eight free cells, so that the new file differs from
    // what was loaded.
    learner.lookupState(&position);
    EXPECT_EQ(programSave(file), "AiPlayer::saveData(" + file + ")\nIl file danneggiato " + file +
                                     " \xE8 conservato come " + file + ".damaged\n");
    EXPECT_EQ(readBytes(file + ".damaged"), damaged);
    EXPECT_EQ(readBytes(file),
              emptyBoardRecord() + record(1, {1, 2, 3, 4, 5, 6, 7, 8}, Values(8, 0), -1));
    // Once replaced by a clean save, the file is an ordinary data file again.
    EXPECT_EQ(programSave(file), "AiPlayer::saveData(" + file + ")\n");
}

TEST_F(Table, LoadingCleanFilesKeepsNoDescriptorOpen) {
    // The directory iterator holds a descriptor of its own while it counts. It is there in both
    // counts, so the comparison is not affected.
    auto openDescriptors = [] {
        const auto fds = std::filesystem::directory_iterator("/proc/self/fd");
        return std::distance(std::filesystem::begin(fds), std::filesystem::end(fds));
    };
    writeBytes(dir.file("t.dat"), kExample);
    const auto before = openDescriptors();
    // Names of one clean file, each of which the store remembers on its own.
    std::string name = dir.path.string() + "/t.dat";
    for (int i = 0; i < 50; ++i) {
        programLoad(name);
        // Inserts "./" just after the folder's slash: /t.dat, /./t.dat, /././t.dat and so on,
        // different names for the same file. One descriptor kept per name would raise the count by
        // 50.
        name.insert(dir.path.string().size() + 1, "./");
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(Table, SaveIntoAMissingFolderFailsAtTheOpen) {
    add(15784, {6}, {7.2f}, -1);
    const std::string file = dir.file("no/such/folder/a.dat");
    EXPECT_EQ(save(file), "AiPlayer::saveData(" + file +
                              ")\nErrore nell'apertura in scrittura del file " + file + "\n");
    // The save must not create the folders that are missing.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "no"));
}

// Linux lets /dev/full be opened but fails writes to it for lack of space, so the error comes
// after the open. rfind from position 0 can match only at the start, which leaves the system's
// wording at the end of the message open.
TEST_F(Table, SaveToAFullDeviceIsReported) {
    add(15784, {6}, {7.2f}, -1);
    const std::string out = programSave("/dev/full");
    EXPECT_EQ(
        out.rfind("AiPlayer::saveData(/dev/full)\nErrore nel salvataggio del file /dev/full: ", 0),
        0u)
        << out;
}

// The new table must not fit under the limit: 200 records of 27 bytes (4 + 4 + 3 + 12 + 4) make
// 5400 bytes against 1024. Ids that are multiples of 27 leave cells 0, 1 and 2 free, so the moves
// are legal.
TEST_F(Table, SaveThatRunsOutOfSpaceLeavesTheOldFileWhole) {
    const std::string file = dir.file("keep.dat");
    const std::string old = kExample + record(19682, {}, {}, 2);
    writeBytes(file, old);
    for (unsigned int id = 0; id < 200; ++id) add(id * 3 * 3 * 3, {0, 1, 2}, {1, 2, 3}, -1);
    // A file size limit stands in for a full disk: writes beyond it fail.
    const std::string log = dir.file("child.txt");
    // The limit holds for a whole process and its hard value cannot be raised again without
    // privilege, so it is set in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills a process that writes past the limit; ignored, the write
        // fails with an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string said;
        {
            // The inner block ends the redirection before the text is written to the log.
            console::Redirect capture(&said, nullptr);
            programfile::save(learning::Table::program(), file);
        }
        writeBytes(log, said);
        // _exit skips destructors and exit handlers, so the child neither runs the fixture's
        // cleanup nor carries on as a second test run.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal would fail here, before its log is read.
    ASSERT_TRUE(WIFEXITED(status));
    const std::string said = readBytes(log);
    EXPECT_NE(said.find("Errore nel salvataggio del file " + file + ": scrittura non riuscita"),
              std::string::npos)
        << said;
    EXPECT_EQ(readBytes(file), old);
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(dir.path))
        left.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted. The exact list shows that the
    // failed save left no partial file behind.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"child.txt", "keep.dat"}));
}

// Replacing the file by renaming a new one over the link's own name would turn the link into a
// plain file and leave the target empty; both checks are needed to rule that out.
TEST_F(Table, SaveThroughALinkUpdatesItsTarget) {
    const std::string target = dir.file("real.dat");
    const std::string link = dir.file("link.dat");
    writeBytes(target, "");
    std::filesystem::create_symlink(target, link);
    add(15784, {6}, {7.2f}, -1);
    save(link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(target), kExample);
}

// Two state objects with equal cells must give the same record, so the position is the key and not
// the object.
TEST_F(Table, LookupCreatesOneRecordPerPositionAndDeleteCountsThem) {
    Learner learner;
    StdState a({1, 0, 0, 0, 2, 0, 0, 0, 0});
    StdState same({1, 0, 0, 0, 2, 0, 0, 0, 0});
    AiState* first = learner.lookupState(&a);
    EXPECT_EQ(learner.lookupState(&same), first);
    EXPECT_EQ(AiPlayer::states.size(), 1u);
    EXPECT_EQ(first->getActionsAvailable(), (Cells{1, 2, 3, 5, 6, 7, 8}));
    EXPECT_EQ(first->getWinner(), -1);
    EXPECT_EQ(AiPlayer::states.begin()->first, a.getBoardId());

    // Ids 100 to 4100 in steps of 100 miss the first record's id, 163 (1 + 2*81), hence 41 + 1 =
    // 42 in the message.
    for (unsigned int id = 1; id <= 41; ++id) add(id * 100, {}, {}, 0);
    Capture out;
    AiPlayer::deleteData();
    EXPECT_EQ(out.text(), "Numero stati in mem:42\n");
    EXPECT_TRUE(AiPlayer::states.empty());
    // A record found before the table was emptied is never found again.
    for (const bool viaClear : {false, true}) {
        AiState* before = learner.lookupState(&a);
        // The value marks the old record. The test looks for 0 afterwards instead of comparing
        // pointers, since a new record may be given the old one's address.
        before->updateQ(1, 5.0f);
        if (viaClear) {
            learning::Table::program().clear();
        } else {
            Capture quiet;
            AiPlayer::deleteData();
        }
        AiState* after = learner.lookupState(&a);
        EXPECT_EQ(AiPlayer::states.at(a.getBoardId()), after) << viaClear;
        EXPECT_EQ(after->getQ(1), 0.0f) << viaClear;
    }
}

}  // namespace
