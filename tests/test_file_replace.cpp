// The save's file handling as a user meets it: odd files, links, owners and modes, long names,
// leftovers of killed runs, and a failed save that the run must own up to.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/Console.h"
#include "driver/ProgramFile.h"
#include "learning/AiPlayer.h"
#include "storage/DataFile.h"
#include "storage/DataFileStore.h"
#include "storage/FileReplace.h"
#include "tests/LearningSupport.h"

namespace {

namespace fs = std::filesystem;

// Board 15784 with move 6 at 7.2, not over.
const std::string kExample =
    bytesOf({0xa8, 0x3d, 0, 0, 1, 0, 0, 0, 6, 0x66, 0x66, 0xe6, 0x40, 0xff, 0xff, 0xff, 0xff});

// Giving files to another user takes root, so tests that need a second owner ask this first: one
// skips itself, another falls back to the current ids.
bool isRoot() { return ::geteuid() == 0; }

// What one save printed on each stream, kept apart because a refusal or failure has to appear on
// both while the opening line goes to standard output only.
struct Said {
    std::string out, err;
};

// Every test gets its own folder and a table holding one known board, so a successful save can be
// checked byte for byte against kExample.
class Files : public FreshTable {
protected:
    void SetUp() override {
        FreshTable::SetUp();
        // Field by field the board kExample encodes; the -1 is its last four bytes, all 0xff.
        // Change one and the other must follow, or the content checks fail.
        AiPlayer::states[15784] = new AiState(15784, {6}, {7.2f}, -1);
    }
    // Runs the program's own save with both streams captured. It returns only the text; whether
    // the save failed is asked afterwards through programfile::saveFailed().
    static Said save(const std::string& file) {
        Said said;
        console::Redirect both(&said.out, &said.err);
        programfile::save(learning::Table::program(), file);
        return said;
    }
    // Returns what the load printed. An empty string means the file was read without complaint.
    static std::string load(const std::string& file) {
        Capture out;
        programfile::load(learning::Table::program(), file);
        return out.text();
    }
    // The line a save prints before anything else. Tests compare the whole output with this line
    // plus the expected message, so an unexpected extra line fails them too.
    static std::string saveLine(const std::string& file) {
        return "AiPlayer::saveData(" + file + ")\n";
    }
    // Sorted because a directory iterator gives its entries in no particular order, and the tests
    // compare whole lists.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (auto& e : fs::directory_iterator(dir.path)) all.push_back(e.path().filename());
        std::sort(all.begin(), all.end());
        return all;
    }
    TempDir dir;
};

// Binding is what creates the socket's entry in the folder. The entry outlives the close, so the
// test finds a socket file that nobody listens on.
void makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because path.copy() writes no terminator: at least one zero byte has to
    // remain after the path.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());  // the zeroed address ends it
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Each kind is tried with a load, which prints one refusal, and then a save, which prints its
// refusal on both streams and counts as failed.
TEST_F(Files, FoldersFifosAndSocketsAreRefusedAtLoadAndSaveWithoutWaiting) {
    struct Case {
        const char* name;
        const char* kind;
        void (*make)(const std::string&);
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case and can
    // stand beside makeSocket.
    const Case cases[] = {
        {"folder", "una cartella", [](const std::string& p) { fs::create_directory(p); }},
        {"fifo", "una FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"socket", "un socket", makeSocket},
    };
    for (const Case& c : cases) {
        const std::string file = dir.file(c.name);
        c.make(file);
        // A FIFO with no writer would keep a blocking open waiting for ever.
        EXPECT_EQ(load(file), "Il file " + file + " \xE8 " + c.kind + ": non viene letto\n")
            << c.name;
        const std::string refused = "Il file " + file + " \xE8 " + c.kind + ": non viene scritto\n";
        const Said said = save(file);
        EXPECT_EQ(said.out, saveLine(file) + refused) << c.name;
        EXPECT_EQ(said.err, refused) << c.name;
        EXPECT_TRUE(programfile::saveFailed()) << c.name;
    }
    // The folder holds just the three entries made above, so the refused saves left no temporary
    // file or copy beside them.
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "folder", "socket"}));
}

// The save must write through the device node itself: putting a new file in its place, as for a
// regular file, would destroy the device.
TEST_F(Files, DevicesAreWrittenInPlaceAndAFullOneFailsTheSave) {
    Said said = save("/dev/null");
    EXPECT_EQ(said.out, saveLine("/dev/null"));
    EXPECT_FALSE(programfile::saveFailed());

    // /dev/full opens normally and fails writes with ENOSPC, so this reaches the writing step and
    // its message carries the system's reason, unlike a failure to open.
    said = save("/dev/full");
    const std::string failed =
        "Errore nel salvataggio del file /dev/full: scrittura non riuscita (" +
        std::string(std::strerror(ENOSPC)) + ")\n";
    EXPECT_EQ(said.out, saveLine("/dev/full") + failed);
    EXPECT_EQ(said.err, failed);
    EXPECT_TRUE(programfile::saveFailed());

    save(dir.file("ok.dat"));  // a later good save clears it
    EXPECT_FALSE(programfile::saveFailed());
}

// The folder "missing" is never created, so the file cannot be opened for writing. This message
// names the file but gives no system reason.
TEST_F(Files, OpenFailureIsAFailedSaveOnBothStreams) {
    const std::string file = dir.file("missing/a.dat");
    const Said said = save(file);
    const std::string failed = "Errore nell'apertura in scrittura del file " + file + "\n";
    EXPECT_EQ(said.out, saveLine(file) + failed);
    EXPECT_EQ(said.err, failed);
    EXPECT_TRUE(programfile::saveFailed());
}

// A save that renamed its new file onto the typed name would turn the link into a regular file and
// leave the target stale. Each case therefore checks both the link and the bytes at its end.
TEST_F(Files, OwnLinksAreFollowedAndStayLinks) {
    fs::create_directory(dir.path / "real");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name -> what it points at
        std::string name, target;
        // When false, the link dangles and the save has to create the target itself.
        bool targetExists;
    };
    const Case cases[] = {
        {"relative link into a folder", {{"a.dat", "real/a.dat"}}, "a.dat", "real/a.dat", true},
        {"dangling link gets its target",
         {{"b.dat", "real/new.dat"}},
         "b.dat",
         "real/new.dat",
         false},
        {"chain of two",
         {{"c.dat", "c2.dat"}, {"c2.dat", "real/c.dat"}},
         "c.dat",
         "real/c.dat",
         true},
        {"absolute link", {{"d.dat", dir.file("real/d.dat")}}, "d.dat", "real/d.dat", true},
    };
    for (const Case& c : cases) {
        // create_symlink takes the target first and the link second, the reverse of the pair's
        // order. A relative target counts from the link's own folder, not from the working
        // directory.
        for (auto& link : c.links) fs::create_symlink(link.second, dir.path / link.first);
        // The target starts empty, so finding kExample there later proves that this save wrote it.
        if (c.targetExists) writeBytes(dir.file(c.target), "");
        const Said said = save(dir.file(c.name));
        EXPECT_EQ(said.out, saveLine(dir.file(c.name))) << c.what;
        EXPECT_TRUE(fs::is_symlink(dir.path / c.name)) << c.what;
        EXPECT_EQ(readBytes(dir.file(c.target)), kExample) << c.what;
        // Nothing but the target itself is left in its folder.
        for (auto& e : fs::directory_iterator(dir.path / "real")) {
            // The targets of earlier cases are still here and all end in .dat; a leftover
            // temporary file with another ending would stand out.
            EXPECT_EQ(e.path().extension(), ".dat") << c.what << ": " << e.path();
        }
    }
}

TEST_F(Files, LinksOfOtherUsersAreNotFollowed) {
    if (!isRoot()) GTEST_SKIP() << "needs root to give links away";
    // Any id but root's will do, as chown accepts numbers that belong to no account.
    const uid_t other = 12345;
    // A shared folder like /tmp: sticky, owned by root, open to all.
    const fs::path shared = dir.path / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const std::string victim = dir.file("victim.dat");
    writeBytes(victim, "theirs");

    // lchown changes the link itself, where chown would follow it and give away the target. The
    // creating process is root, so the owner has to be set afterwards.
    auto link = [](const fs::path& at, const std::string& to, uid_t owner) {
        fs::create_symlink(to, at);
        EXPECT_EQ(::lchown(at.c_str(), owner, owner), 0);
    };
    // Planted by another user in root's shared folder.
    link(shared / "planted.dat", victim, other);
    // Our own link, whose next hop is the planted one.
    link(shared / "mine.dat", (shared / "planted.dat").string(), 0);
    // For mine.dat the first hop is root's own and passes; the second is refused. The message thus
    // names the typed file and, separately, the planted link that stopped it.
    for (const std::string name : {"planted.dat", "mine.dat"}) {
        const std::string file = (shared / name).string();
        const std::string refused = "Il file " + file + " passa per il collegamento simbolico " +
                                    (shared / "planted.dat").string() +
                                    " di un altro utente: non viene seguito\n";
        EXPECT_EQ(load(file), refused) << name;
        const Said said = save(file);
        EXPECT_EQ(said.out, saveLine(file) + refused) << name;
        EXPECT_EQ(said.err, refused) << name;
        // Neither the direct nor the indirect path may have written through to the victim.
        EXPECT_EQ(readBytes(victim), "theirs") << name;
    }

    // In a folder of its own, the other user's link is theirs to point where they like.
    const fs::path theirs = dir.path / "theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), other, other), 0);
    // Link and folder have the same owner here, which is what lets the link be followed. Its
    // target does not exist yet, so the save creates real.dat.
    link(theirs / "their.dat", "real.dat", other);
    EXPECT_EQ(save((theirs / "their.dat").string()).out, saveLine((theirs / "their.dat").string()));
    EXPECT_EQ(readBytes((theirs / "real.dat").string()), kExample);
}

TEST_F(Files, LongChainsAndLoopsAreNotFollowed) {
    const std::string tooLong = dir.file("l0");
    // With a limit of 40 this makes 41 links, l0 to l40, the last pointing at l41, which does not
    // exist yet. From l0 that is 41 hops, one too many; from l1 it is 40.
    for (int i = 0; i <= filereplace::kMostLinks; ++i) {
        fs::create_symlink("l" + std::to_string(i + 1), dir.path / ("l" + std::to_string(i)));
    }
    // A link to itself has no end, so only the hop limit stops the walk; it gets the same message
    // as a long chain.
    fs::create_symlink("loop", dir.path / "loop");
    // 40 hops are still followed.
    const std::string fortyHops = dir.file("l1");
    EXPECT_EQ(save(fortyHops).out, saveLine(fortyHops));
    EXPECT_EQ(readBytes(dir.file("l41")), kExample);
    // By now l41 exists, so l0 is refused for the length of its chain and not for a missing end.
    for (const std::string& file : {tooLong, dir.file("loop")}) {
        const std::string refused =
            "Il file " + file +
            " passa per pi\xF9 di 40 collegamenti simbolici: non viene seguito\n";
        EXPECT_EQ(save(file).out, saveLine(file) + refused);
        EXPECT_EQ(load(file), refused);
    }
}

struct Ownership {
    mode_t mode;
    uid_t uid;
    gid_t gid;
};

// lstat looks at the name itself without following a link. A missing file gives all zeros, and
// mode 0 cannot pass for the 0640 the test wants.
Ownership ownershipOf(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {0, 0, 0};
    // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
    // bits.
    return {static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

void expectOwnership(const std::string& path, const Ownership& want) {
    const Ownership got = ownershipOf(path);
    EXPECT_EQ(got.mode, want.mode) << path;
    EXPECT_EQ(got.uid, want.uid) << path;
    EXPECT_EQ(got.gid, want.gid) << path;
}

TEST_F(Files, ModeAndOwnerAreKeptByTheFileAndEveryDamagedCopy) {
    const std::string file = dir.file("kept.dat");
    // As root the ids differ from the process's own, so a replacement that merely kept its
    // creator's ids would be caught. Other users cannot give files away, so for them mainly the
    // mode is tested.
    const Ownership want{0640, isRoot() ? 12345u : ::geteuid(), isRoot() ? 12346u : ::getegid()};
    writeBytes(file, kExample);
    ASSERT_EQ(::chmod(file.c_str(), want.mode), 0);
    if (isRoot()) {
        ASSERT_EQ(::chown(file.c_str(), want.uid, want.gid), 0);
    }

    save(file);
    expectOwnership(file, want);

    // The first is cut inside its only record, 5 bytes of 17; the second has a whole record and
    // then 9 bytes of another. They differ so that each copy can be told by its content.
    const std::string damaged[] = {kExample.substr(0, 5), kExample + kExample.substr(0, 9)};
    const std::string copies[] = {file + ".damaged", file + ".damaged.1"};
    for (int round = 0; round < 2; ++round) {
        writeBytes(file, damaged[round]);
        // The load has to come before the save: here the run meets the damage, and the next save
        // then sets the bytes aside before writing the new file.
        load(file);
        const Said said = save(file);
        EXPECT_EQ(said.out, saveLine(file) + "Il file danneggiato " + file +
                                " \xE8 conservato come " + copies[round] + "\n");
        EXPECT_EQ(readBytes(copies[round]), damaged[round]);
        expectOwnership(copies[round], want);
        expectOwnership(file, want);
    }
    // The first copy was not replaced by the second.
    EXPECT_EQ(readBytes(copies[0]), damaged[0]);
}

// The run's memory of a file follows the file, not the name as typed: a damaged file loaded by
// one spelling and saved by another keeps its copy, and a save by another spelling is not
// taken for a change by someone else.
TEST_F(Files, EverySpellingOfOneFileSharesItsHistory) {
    fs::create_directory(dir.file("sub"));
    const std::string file = dir.file("sub/spelled.dat");
    fs::create_symlink("sub", dir.file("link"));
    // The pairs differ by a "." step, by a ".." step and by a linked folder, yet each leads to the
    // same file.
    const struct {
        std::string loaded, saved;
    } spellings[] = {
        {file, dir.path.string() + "/./sub/spelled.dat"},
        {file, dir.path.string() + "/sub/../sub/spelled.dat"},
        {dir.path.string() + "/link/spelled.dat", file},
    };
    for (const auto& s : spellings) {
        // Starting from an empty folder removes the previous copy; otherwise this round's copy
        // would need a numbered name and the check on ".damaged" would read the old one. The link
        // works again once "sub" is back.
        fs::remove_all(dir.file("sub"));
        fs::create_directory(dir.file("sub"));
        writeBytes(file, kExample.substr(0, 5));
        load(s.loaded);
        save(s.saved);
        EXPECT_EQ(readBytes(file + ".damaged"), kExample.substr(0, 5))
            << s.loaded << " " << s.saved;
        // The file now holds what this run wrote under the other spelling. If history were kept by
        // typed name, that version would look foreign and be set aside as .changed.
        save(s.loaded);
        EXPECT_FALSE(fs::exists(file + ".changed")) << s.loaded << " " << s.saved;
    }
}

TEST_F(Files, TheLongestNamesSaveReloadAndKeepCopiesThatFit) {
    // 250 bytes: room for the data file, none for "<name>.damaged.1" or a long temporary name.
    const std::string base(250, 'n');
    const std::string file = dir.file(base);
    EXPECT_EQ(save(file).out, saveLine(file));
    // Emptying the table first means the board counted below can only have come from the file.
    clear();
    EXPECT_EQ(load(file), "");
    ASSERT_EQ(AiPlayer::states.count(15784), 1u);

    writeBytes(file, kExample.substr(0, 3));
    // Two rounds because the second copy must find a free name of its own even after shortening.
    for (int round = 0; round < 2; ++round) {
        load(file);
        const Said said = save(file);
        EXPECT_NE(said.out.find(" \xE8 conservato come "), std::string::npos) << said.out;
        writeBytes(file, kExample.substr(0, 3));
    }
    std::vector<std::string> copies;
    for (const std::string& name : names()) {
        // 255 bytes is the usual limit for one name. Here 250 plus the 8 of ".damaged" would be
        // 258, so the copy's name has to be shortened.
        EXPECT_LE(name.size(), 255u);
        if (name != base) copies.push_back(name);
    }
    ASSERT_EQ(copies.size(), 2u);
    // Shortening must not make the second copy land on the first.
    EXPECT_NE(copies[0], copies[1]);
}

TEST(SidecarName, ShortensOnlyWhatWouldNotFitAndTellsLongNamesApart) {
    EXPECT_EQ(filereplace::sidecarName("a.dat", ".lock"), "a.dat.lock");
    const std::string fits(250, 'x');
    // 250 plus 5 is exactly 255, the longest name left unshortened.
    EXPECT_EQ(filereplace::sidecarName(fits, ".lock"), fits + ".lock");
    // Both are 255 long and differ only in the last character, which shortening cuts off. The
    // results must differ all the same, or two data files would share one sidecar.
    const std::string a = std::string(254, 'x') + "a", b = std::string(254, 'x') + "b";
    for (const std::string suffix : {".lock", ".damaged", ".damaged.12"}) {
        const std::string na = filereplace::sidecarName(a, suffix);
        const std::string nb = filereplace::sidecarName(b, suffix);
        EXPECT_EQ(na.size(), 255u) << suffix;
        // The suffix survives whole and at the end, and the first 200 characters stay as they
        // were, so the file it belongs to can still be recognised.
        EXPECT_EQ(na.compare(na.size() - suffix.size(), suffix.size(), suffix), 0) << na;
        EXPECT_EQ(na.compare(0, 200, a, 0, 200), 0) << na;
        EXPECT_NE(na, nb) << suffix;
    }
}

// The wait reaps the child; until then it would remain as a zombie and its pid would still count
// as existing.
pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(Files, ASaveKilledBeforeTheRenameLeavesTheOldFileAndTheNextSaveTidiesUp) {
    const std::string file = dir.file("run.dat");
    writeBytes(file, "old");
    // A child that writes the temporary file and is killed before it can rename it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The name carries the child's own pid, so the parent can build the same name from what
        // fork returned.
        writeBytes(filereplace::temporaryName(file, ::getpid()), kExample);
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Confirms that the signal ended the child, so it left no chance for any tidying at exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string killed = filereplace::temporaryName(file, child);
    ASSERT_TRUE(fs::exists(killed));
    EXPECT_EQ(readBytes(file), "old");

    // A live run's temporary (here the test's parent) is not a leftover.
    const std::string live = filereplace::temporaryName(file, ::getppid());
    writeBytes(live, "busy");
    // Its run is dead too, but it belongs to other.dat: a save tidies only the leftovers of the
    // file it is saving.
    writeBytes(filereplace::temporaryName(dir.file("other.dat"), deadPid()), "not this file's");

    EXPECT_EQ(save(file).out, saveLine(file));
    EXPECT_EQ(readBytes(file), kExample);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(names().size(), 3u);  // run.dat, the live one and the other file's
}

// A file lists each board once and learns only finite values: a repeated record or a value
// that is not finite is damage. What comes before it is loaded, the file is kept as .damaged
// at the save, and nothing that is not finite reaches the table or the new file.
TEST_F(Files, RepeatedRecordsAndValuesThatAreNotFiniteAreDamage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::string withNan, withInf, withMinusInf;
    datafile::appendRecord(withNan, 15784, {6}, {nan}, -1);
    datafile::appendRecord(withInf, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, inf, 0, 0, 0, 0, 0, 0},
                           -1);
    datafile::appendRecord(withMinusInf, 15784, {6}, {-inf}, -1);
    struct Case {
        const char* what;
        std::string bytes;
        std::string said;  // where and why, as the load says it
        // The number of whole records before the damage, which is also the size of the table after
        // the load.
        std::size_t kept;
    };
    // The byte given is where the bad record starts, not where the bad value lies. One good record
    // takes 17 bytes, so damage in the second is reported at 17.
    const Case cases[] = {
        {"repeated", kExample + kExample, "17: id di tabellone 15784 ripetuto", 1},
        {"nan", withNan, "0: tabellone 15784, mossa 6: valore nan non finito", 0},
        {"inf after a good one", kExample.substr(0, 17) + withInf,
         "17: tabellone 0, mossa 2: valore inf non finito", 1},
        {"-inf", withMinusInf, "0: tabellone 15784, mossa 6: valore -inf non finito", 0},
    };
    for (const Case& c : cases) {
        const std::string file = dir.file(std::string(c.what) + ".dat");
        writeBytes(file, c.bytes);
        // The fixture's board 15784 would otherwise still be in the table and spoil the cases that
        // keep 0 records.
        clear();
        EXPECT_EQ(load(file), "File " + file + " danneggiato al byte " + c.said + "; tenuti i " +
                                  std::to_string(c.kept) +
                                  " record precedenti, il resto \xE8 ignorato\n")
            << c.what;
        EXPECT_EQ(AiPlayer::states.size(), c.kept) << c.what;
        for (const auto& entry : AiPlayer::states) {
            for (float q : entry.second->getQ()) EXPECT_TRUE(std::isfinite(q)) << c.what;
        }
        save(file);
        EXPECT_EQ(readBytes(file + ".damaged"), c.bytes) << c.what;
        // With nothing kept the table is empty, and so is the file saved from it.
        EXPECT_EQ(readBytes(file), c.kept ? kExample : "") << c.what;
    }
}

}  // namespace
