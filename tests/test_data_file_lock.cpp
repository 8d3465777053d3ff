// A run's claim on its data file: one holder at a time, the lock file beside the real file, and
// no claim where none can be made.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "driver/ProgramFile.h"
#include "storage/DataFileLock.h"
#include "storage/DataFileStore.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Status = storage::DataFileLock::Status;

TEST(DataFileLock, OneHolderAtATimeUntilItLetsGo) {
    TempDir dir;
    const std::string file = dir.file("a.dat");
    auto first = std::make_unique<storage::DataFileLock>();
    ASSERT_EQ(first->acquire(file), Status::Held);
    EXPECT_EQ(first->lockPath(), file + ".lock");
    // flock is per open file: a second claim from this very process is refused like another
    // run's would be.
    storage::DataFileLock second;
    EXPECT_EQ(second.acquire(file), Status::Busy);
    {
        Capture err(std::cerr);
        storage::DataFileLock third;
        EXPECT_FALSE(programfile::claim(file, third));
        // The accented letter is the single byte E8, not UTF-8, so a change of output encoding
        // fails this comparison.
        EXPECT_EQ(err.text(),
                  "Il file " + file + " \xE8 in uso da un'altra esecuzione del programma\n");
    }
    // Destroying the holder is what releases the claim, and the unique_ptr lets that happen in
    // mid-test. The object refused above is then asked again, so a Busy answer must leave it able
    // to try once more.
    first.reset();
    EXPECT_EQ(second.acquire(file), Status::Held);
    EXPECT_TRUE(fs::exists(file + ".lock"));  // never removed
    EXPECT_FALSE(fs::exists(file));           // and the data file is not made by the lock
}

TEST(DataFileLock, TheLockFollowsEverySaveSoThatRemovingTheLockFileLetsNoOneIn) {
    TempDir dir;
    const std::string file = dir.file("a.dat");
    auto first = std::make_unique<storage::DataFileLock>();
    ASSERT_EQ(first->acquire(file), Status::Held);
    // The first save makes the file, the next ones replace it.
    for (int save = 1; save <= 3; ++save) {
        ASSERT_TRUE(storage::save(file, "").ok());
        // Once the name is gone, a lock file made anew at this path is not the one the holder has
        // locked, so Busy below cannot rest on the lock file alone. The unlink must also succeed
        // in each round, which needs a lock file to be back after the previous round removed it.
        ASSERT_EQ(::unlink((file + ".lock").c_str()), 0);
        storage::DataFileLock second;
        EXPECT_EQ(second.acquire(file), Status::Busy) << "after save " << save;
    }
    first.reset();
    storage::DataFileLock third;
    EXPECT_EQ(third.acquire(file), Status::Held);
}

TEST(DataFileLock, TheLockFileLivesBesideTheResolvedFileAndTakesItsOwnerAndMode) {
    TempDir dir;
    fs::create_directory(dir.path / "real");
    const std::string target = dir.file("real/t.dat");
    writeBytes(target, "");
    // chmod sets the mode exactly, whereas a mode given at creation is cut by the umask. 0640 also
    // differs from the 0644 that a umask of 022 usually leaves, so a lock file made with default
    // permissions would show.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        // An ordinary user cannot give a file away, so this needs root. The two numbers differ so
        // that swapping user and group would show.
        ASSERT_EQ(::chown(target.c_str(), 12345, 12346), 0);
    }
    fs::create_symlink("real/t.dat", dir.path / "link.dat");
    storage::DataFileLock lock;
    ASSERT_EQ(lock.acquire(dir.file("link.dat")), Status::Held);
    EXPECT_EQ(lock.lockPath(), target + ".lock");
    struct stat st;
    ASSERT_EQ(::stat(lock.lockPath().c_str(), &st), 0);
    // The mask drops the file type bits: 0100640 & 07777 is 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, root ? 12345u : ::geteuid());
    EXPECT_EQ(st.st_gid, root ? 12346u : ::getegid());
    EXPECT_FALSE(fs::exists(dir.path / "link.dat.lock"));
}

TEST(DataFileLock, NoClaimWhereNoneIsNeededOrPossible) {
    TempDir dir;
    fs::create_directory(dir.path / "folder");
    struct Case {
        const char* what;
        std::string file;
        Status want;
    };
    const Case cases[] = {
        {"a device", "/dev/null", Status::NotNeeded},
        {"a folder", dir.file("folder"), Status::NotNeeded},
        {"a missing folder", dir.file("no/such/a.dat"), Status::Unavailable},
    };
    for (const Case& c : cases) {
        storage::DataFileLock lock;
        EXPECT_EQ(lock.acquire(c.file), c.want) << c.what;
        Capture err(std::cerr);
        // Busy makes claim refuse, but NotNeeded and Unavailable both pass in silence, so a run
        // that cannot be locked still goes ahead.
        EXPECT_TRUE(programfile::claim(c.file, lock)) << c.what;
        EXPECT_EQ(err.text(), "") << c.what;
    }
    EXPECT_FALSE(fs::exists("/dev/null.lock"));
}

TEST(DataFileLock, ALockFileThatIsNotARegularFileStopsTheRun) {
    TempDir dir;
    struct Case {
        const char* what;
        void (*make)(const std::string&);
    };
    // Opening a fifo for one direction normally waits for the other end, so this case also shows
    // that the claim returns. The link points at nothing: an open that followed it while creating
    // would make its target, which the last check of the test rules out.
    const Case cases[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link", [](const std::string& p) { fs::create_symlink("elsewhere", p); }},
        {"folder", [](const std::string& p) { fs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        const std::string file = dir.file(std::string(c.what) + ".dat");
        c.make(file + ".lock");
        storage::DataFileLock lock;
        Capture err(std::cerr);
        EXPECT_FALSE(programfile::claim(file, lock)) << c.what;
        EXPECT_EQ(err.text(), "Il file di blocco " + file +
                                  ".lock non \xE8 un file regolare: il file " + file +
                                  " non viene usato; se nessun'altra esecuzione del programma "
                                  "lo usa, " +
                                  file + ".lock si pu\xF2 rimuovere\n")
            << c.what;
    }
    EXPECT_FALSE(fs::exists(dir.path / "elsewhere"));
}

}  // namespace
