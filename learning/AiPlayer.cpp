#include "learning/AiPlayer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/thread/locks.hpp>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>

#include "board/Check.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "learning/DataFile.h"
#include "learning/Learning.h"

std::map<unsigned int, AiState*> AiPlayer::states;
boost::recursive_mutex AiPlayer::threadMutex;

namespace {

// The table owns its records for the life of the process. Defined after `states`, this is
// destroyed before it, so the records go with the table instead of being left behind at exit.
struct ReleaseRecordsAtExit {
    ~ReleaseRecordsAtExit() {
        for (auto& entry : AiPlayer::states) delete entry.second;
        AiPlayer::states.clear();
    }
} releaseRecordsAtExit;

// Files whose last load did not read cleanly: their bytes are kept before a save replaces
// them, since the table holds only part of what they held.
std::set<std::string> gDamagedFiles;

void say(const std::string& line) { writeLine(std::cout, line); }

std::string errnoText(int error) { return std::string(" (") + std::strerror(error) + ")"; }

bool writeAll(int fd, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a save really replaces: a symbolic link stays a link to the new contents.
std::string resolveTarget(const std::string& fileName) {
    struct stat st;
    if (::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(fileName.c_str(), resolved)) return resolved;
    }
    return fileName;
}

void syncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename is done either way
    ::close(fd);
}

std::string encodeTable() {
    std::string bytes;
    for (const auto& entry : AiPlayer::states) {
        AiState* record = entry.second;
        datafile::appendRecord(bytes, record->getBoardId(), record->getActionsAvailable(),
                               record->getQ(), record->getWinner());
    }
    return bytes;
}

void reportSaveFailure(const std::string& fileName, const std::string& what, int error) {
    say("Errore nel salvataggio del file " + fileName + ": " + what + errnoText(error) +
        "; il file precedente resta com'era");
}

// Devices and pipes cannot be replaced by a new file, so they are written in place.
void saveInPlace(const std::string& fileName, const std::string& target, const std::string& bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) {
        say("Errore nell'apertura in scrittura del file " + fileName);
        return;
    }
    const bool written = writeAll(fd, bytes.data(), bytes.size());
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        say("Errore nel salvataggio del file " + fileName + ": scrittura non riuscita" +
            errnoText(written ? errno : writeError));
    }
}

// Creates `path` for writing, never through a file or link already there.
int createFresh(const std::string& path, mode_t mode) {
    ::unlink(path.c_str());
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

// Keeps a damaged file's bytes as <target>.damaged before the new table replaces it. A copy,
// not a link, so that it works on every file system.
bool keepDamaged(const std::string& target, std::string& kept) {
    kept = target + ".damaged";
    const std::string temp = kept + ".tmp" + std::to_string(::getpid());
    const int in = ::open(target.c_str(), O_RDONLY);
    if (in < 0) return false;
    const int out = createFresh(temp, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!writeAll(out, buffer, static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (ok && ::rename(temp.c_str(), kept.c_str()) == 0) return true;
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return false;
}

}  // namespace

AiPlayer::AiPlayer(const std::string& name, int sign) : name(name), sign(static_cast<char>(sign)) {}

AiPlayer::~AiPlayer() {}

std::string AiPlayer::toString() { return name; }

char AiPlayer::getSign() { return sign; }

AiState* AiPlayer::lookupState(IState* position) {
    const unsigned int id = position->getBoardId();
    auto found = states.find(id);
    if (found != states.end()) return found->second;
    std::unique_ptr<AiState> record(new AiState(position->getBoard()));
    AiState* raw = record.get();
    states.emplace(raw->getBoardId(), record.release());
    return raw;
}

AiState* AiPlayer::recordOf(IState* position) {
    const unsigned int id = position->getBoardId();
    if (!lastRecord || lastRecord->getBoardId() != id) lastRecord = lookupState(position);
    return lastRecord;
}

IState* AiPlayer::learnAndMove(IState* state, char action, AiState*& prevState, char& prevAction,
                               float alfa, float delta) {
    boost::unique_lock<boost::recursive_mutex> guard(threadMutex);
    AiState* record = recordOf(state);
    if (prevState) {
        const char target = getAction(record);
        const float oldValue = prevState->getQ(prevAction);
        const float next = record->getQ(target);
        const float newValue = learning::stepUpdate(oldValue, next, delta, alfa);
        prevState->updateQ(prevAction, newValue);
        learning::printUpdate(prevState, prevAction, oldValue, newValue);
    }
    std::vector<char> board = state->getBoard();
    TRISOLO_CHECK(action >= 0 && action < 9 && board.size() == 9, "action",
                  static_cast<int>(action), "cells", board.size());
    board[action] = sign;
    IState* successor = new StdState(std::move(board));
    prevAction = action;
    prevState = record;
    return successor;
}

void AiPlayer::learnFromEnd(IState* state, AiState* prevState, char prevAction, float alfa) {
    const float reward = learning::finalReward(state->getWinner(), sign);
    if (!prevState) return;  // never moved: nothing to learn
    boost::unique_lock<boost::recursive_mutex> guard(threadMutex);
    const float oldValue = prevState->getQ(prevAction);
    const float newValue = learning::finalUpdate(oldValue, reward, alfa);
    learning::printUpdate(prevState, prevAction, oldValue, newValue);
    prevState->updateQ(prevAction, newValue);
}

void AiPlayer::saveData(const std::string& fileName) {
    say("AiPlayer::saveData(" + fileName + ")");
    const std::string bytes = encodeTable();
    const std::string target = resolveTarget(fileName);

    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        saveInPlace(fileName, target, bytes);
        return;
    }
    // An existing file we may not write keeps its old refusal, even where its folder would let
    // a new file take its place.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        say("Errore nell'apertura in scrittura del file " + fileName);
        return;
    }

    const std::string temp = target + ".tmp" + std::to_string(::getpid());
    const int fd = createFresh(temp, 0666);
    if (fd < 0) {
        say("Errore nell'apertura in scrittura del file " + fileName);
        return;
    }
    auto abandon = [&](const std::string& what, int error) {
        ::unlink(temp.c_str());
        reportSaveFailure(fileName, what, error);
    };
    if (exists) ::fchmod(fd, old.st_mode & 07777);
    if (!writeAll(fd, bytes.data(), bytes.size())) {
        const int error = errno;
        ::close(fd);
        return abandon("scrittura non riuscita", error);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return abandon("scrittura su disco non riuscita", error);
    }
    if (::close(fd) != 0) return abandon("chiusura non riuscita", errno);

    std::string kept;
    const bool damaged = exists && gDamagedFiles.count(fileName) > 0;
    if (damaged && !keepDamaged(target, kept)) {
        return abandon("copia del file danneggiato non riuscita", errno);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return abandon("sostituzione del file non riuscita", errno);
    }
    syncDirectory(directoryOf(target));
    gDamagedFiles.erase(fileName);
    if (damaged) say("Il file danneggiato " + fileName + " \xE8 conservato come " + kept);
}

void AiPlayer::loadData(const std::string& fileName) {
    std::FILE* file = datafile::openForReading(fileName);
    if (!file) {
        // A file that is there but cannot be read still holds a table: keep it at the save.
        if (errno != ENOENT) gDamagedFiles.insert(fileName);
        say("Errore nell'apertura in lettura del file " + fileName);
        return;
    }
    datafile::FileSource source(file);
    const datafile::DecodeResult result = datafile::decodeRecords(source, [](datafile::Record& r) {
        if (states.count(r.id)) return;
        states.emplace(r.id,
                       new AiState(r.id, std::move(r.actions), std::move(r.qValues), r.winner));
    });
    std::fclose(file);
    if (!result.clean()) {
        gDamagedFiles.insert(fileName);
        say("File " + fileName + " danneggiato al byte " + std::to_string(result.offset) + ": " +
            datafile::describeItalian(result) + "; tenuti i " + std::to_string(result.records) +
            " record precedenti, il resto \xE8 ignorato");
    }
}

void AiPlayer::deleteData() {
    say("Numero stati in mem:" + std::to_string(states.size()));
    for (auto& entry : states) delete entry.second;
    states.clear();
}
