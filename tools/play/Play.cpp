/*
 * Runs a session of games between a person, who plays O, and an agent, who plays X, over the
 * streams it is given. runPlay prepares the seed, the lock and the table in that order, then hands
 * over to a Series, which loops through playing a game, telling its result, saving what was
 * learned and asking for another. A finished game passes its board and its lessons on through the
 * fields lastBoard and lastLessons. However the loop ends, finish() prints the score and chooses
 * the exit status.
 */
#include "tools/play/Play.h"

#include <cctype>
#include <memory>

#include "base/Console.h"
#include "base/Numbers.h"
#include "base/Stop.h"
#include "base/Text.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "learning/Lessons.h"
#include "service/BoardPicture.h"
#include "service/Match.h"
#include "service/Positions.h"
#include "storage/DataFileLock.h"
#include "tools/common/DataFiles.h"
#include "tools/common/ToolSeed.h"
#include "tools/play/PlayScreen.h"
#include "tools/play/PlayTable.h"

namespace play {

namespace {

// How a game ends, or why the session does: the person stops, the input ends, or a stop
// request (Ctrl-C).
enum class Ending { PersonWon, AgentWon, Draw, Stopped, Ended, Interrupted };

struct Score {
    int person = 0, agent = 0, draws = 0;
    std::string text() const {
        return "you " + std::to_string(person) + ", the agent " + std::to_string(agent) +
               ", draws " + std::to_string(draws);
    }
};

// "y", "Yes", "" and the like: true; "n", "no": false; anything else asks again.
enum class Reply { Yes, No, Unclear };
// Blanks are dropped wherever they stand and case is ignored, so " Y es" reads as yes. An empty
// line counts as yes, the default that the capital in [Y/n] announces.
Reply replyOf(const std::string& line) {
    std::string word;
    for (char c : line) {
        if (c != ' ' && c != '\t')
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (word.empty() || word == "y" || word == "yes") return Reply::Yes;
    if (word == "n" || word == "no") return Reply::No;
    return Reply::Unclear;
}

// "Your line: 2 4 6", or "Your lines: 0 1 2 and 0 3 6" when the last move made two.
std::string linesOf(const std::vector<char>& board, char sign, const std::string& whose) {
    const bool two = board::linesHeld(board, sign).size() > 1;
    return whose + (two ? "s: " : ": ") + positions::linesText(board, sign);
}

// One session. The request, the table and the streams are held by reference and must outlive it;
// the score and saveFailed build up over the games, while lastBoard and lastLessons are replaced
// by each finished game.
class Series {
public:
    Series(const PlayRequest& request, learning::Table& table, std::istream& in, std::ostream& out,
           std::ostream& err)
        : request(request), table(table), in(in), out(out), err(err) {}

    // Plays games until the person stops; the exit status.
    int run();

private:
    // Plays one game. If it is broken off, Ended or Interrupted comes back and lastBoard and
    // lastLessons keep their former contents.
    Ending playGame(int number);
    // The person's move, or why there is none (Ended, Interrupted).
    bool personMove(const std::vector<char>& board, int& cell, Ending& why);
    // Draws the board the agent is to move on, with its values on request.
    void showAgentTurn(const std::vector<char>& cells);
    // Says the agent's answer to the person's last move, or its opening move, if it made one.
    void tellAgentMove(const service::Match& match);
    // Expects the outcome of a finished game: whatever is not a win for either side is counted as
    // a draw.
    void tell(Ending outcome);
    // After a game: whether to play another; when not, `why` says why unless the person said no.
    bool again(Ending& why);
    int finish(Ending end);

    const PlayRequest& request;
    learning::Table& table;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    Score score;
    std::vector<char> lastBoard;                // how the last game ended
    std::vector<learning::Update> lastLessons;  // what the agent learned from it
    // Stays set once a save has failed, even if a later one succeeds, and makes the exit status 1.
    bool saveFailed = false;
};

int Series::run() {
    for (int number = 1;; ++number) {
        const Ending outcome = playGame(number);
        // A game broken off goes straight to the final score: it is not counted, and no save
        // follows it.
        if (outcome == Ending::Ended || outcome == Ending::Interrupted) return finish(outcome);
        tell(outcome);
        if (request.learning.on) {
            out << lessonsText(lastLessons);
            // Saving after each game means that a later stop loses at most the game in progress. A
            // failure does not end the session; it is remembered for the exit status.
            if (!saveTable(request.file, table, out, err)) saveFailed = true;
        }
        // again() leaves `why` untouched on a plain no, so Stopped is what finish() gets then.
        Ending why = Ending::Stopped;
        if (!again(why)) return finish(why);
    }
}

Ending Series::playGame(int number) {
    // The player is new for each game, but the table is the session's own, so what earlier games
    // taught carries over.
    std::unique_ptr<IPlayer> agent = makeOpponent(request.opponent, table, request.learning);
    // The random number is drawn only for "random", as && stops early otherwise; "agent" makes
    // both sides false, and the agent opens.
    const bool personFirst = request.first == "me" || (request.first == "random" && rndf() < 0.5f);
    out << "\nGame " << number << ": " << (personFirst ? "you open" : "the agent opens") << ".\n";
    // Made before the match, because the agent may already make its opening move while the match
    // is constructed.
    const learning::Lessons lessons;
    service::Match match(*agent, personFirst,
                         [this](const std::vector<char>& cells) { showAgentTurn(cells); });
    tellAgentMove(match);
    while (!match.over()) {
        out << "\n" << boardpicture::draw(match.cells());
        int cell = 0;
        Ending why = Ending::Ended;
        if (!personMove(match.cells(), cell, why)) return why;
        // Takes the person's move and the agent's answer together, so at the top of the loop it is
        // the person's turn again.
        match.play(cell);
        tellAgentMove(match);
    }
    lastBoard = match.cells();
    lastLessons = lessons.updates();
    boardpicture::Marks ending;
    ending.winningLine = true;
    out << "\n" << boardpicture::draw(lastBoard, ending);
    const int winner = match.winner();
    return winner == learning::kOpponentSign ? Ending::PersonWon
           : winner == learning::kAgentSign  ? Ending::AgentWon
                                             : Ending::Draw;
}

// Asks until a move is accepted. On true `cell` is a free cell; on false `why` is set and `cell`
// must not be used, as it may hold the number of a taken cell refused earlier.
bool Series::personMove(const std::vector<char>& board, int& cell, Ending& why) {
    for (;;) {
        out << "Your turn (O). Free cells: " << freeCellsText(board) << "\n";
        std::string line;
        const Answer answer = ask(in, out, "Your move: ", line);
        if (answer != Answer::Line) {
            why = answer == Answer::Interrupted ? Ending::Interrupted : Ending::Ended;
            return false;
        }
        const std::string problem = readMove(line, board, cell);
        if (problem.empty()) return true;
        out << "Not a move: " << problem << ".\n";
    }
}

void Series::showAgentTurn(const std::vector<char>& cells) {
    if (request.showValues) {
        out << "\n"
            << boardpicture::draw(cells, valuesOnBoard(table, cells))
            << "The agent's turn (X). Its values are under the free cells, the best in [ ].\n";
    } else {
        out << "\n" << boardpicture::draw(cells) << "The agent's turn (X).\n";
    }
}

void Series::tellAgentMove(const service::Match& match) {
    // A negative number means there is no agent move to tell, as when the person opens and has yet
    // to play.
    if (match.agentMove() >= 0) out << "The agent plays " << match.agentMove() << ".\n";
}

void Series::tell(Ending outcome) {
    if (outcome == Ending::PersonWon) {
        ++score.person;
        out << "\nYou win! " << linesOf(lastBoard, learning::kOpponentSign, "Your line") << ".\n";
    } else if (outcome == Ending::AgentWon) {
        ++score.agent;
        out << "\nYou lose. " << linesOf(lastBoard, learning::kAgentSign, "The agent's line")
            << ".\n";
    } else {
        ++score.draws;
        out << "\nDraw.\n";
    }
    out << "Score: " << score.text() << ".\n";
}

bool Series::again(Ending& why) {
    for (;;) {
        std::string line;
        const Answer answer = ask(in, out, "Play again? [Y/n] ", line);
        if (answer != Answer::Line) {
            why = answer == Answer::Interrupted ? Ending::Interrupted : Ending::Ended;
            return false;
        }
        const Reply reply = replyOf(line);
        if (reply == Reply::Yes) return true;
        if (reply == Reply::No) return false;
        out << "Please answer y or n.\n";
    }
}

int Series::finish(Ending end) {
    // The prompt ends without a line break, so these messages begin with one.
    if (end == Ending::Ended) out << "\nEnd of input.\n";
    if (end == Ending::Interrupted) out << "\nInterrupted.\n";
    out << "Final score: " << score.text() << ".\n" << std::flush;
    // A failed save outweighs a stop: 128 + n would say that what was learned is saved.
    if (saveFailed) return 1;
    if (end == Ending::Interrupted) return stop::status();
    return 0;
}

void introduce(const PlayRequest& request, std::ostream& out) {
    out << "trisolo-tools play: you against " << describeOpponent(request.opponent) << ".\n"
        << "You are O; the agent is X.\n";
    // The lines below speak of the data file, which an opponent without a table does not have.
    if (!readsTable(request.opponent)) return;
    if (request.learning.on) {
        out << "The agent learns from these games; " << text::escapeName(request.file)
            << " is saved after each one.\n";
    } else {
        out << "Learning is off: " << text::escapeName(request.file) << " is left as it is.\n";
    }
}

}  // namespace

int runPlay(const PlayRequest& request, std::istream& in, std::ostream& out, std::ostream& err) {
    unsigned int seed = 0;
    if (!toolseed::start("play", err, seed)) return 2;
    // Declared at this level so that the lock object lasts until the session and its last save are
    // over.
    storage::DataFileLock lock;
    // Locking and the test for saving come before the table is loaded, so a learning session that
    // could not keep its results fails before the first game. Without learning neither call is
    // made.
    if (request.learning.on && (!lockDataFile(request.file, lock, err) ||
                                !datafiles::canSave("play", request.file, err))) {
        return 1;
    }
    learning::Table table;
    datafiles::Loaded loaded;
    if (!loadTable(request, table, loaded, err)) return 1;
    introduce(request, out);
    tellTable(request, loaded, table, out);
    return Series(request, table, in, out, err).run();
}

}  // namespace play
