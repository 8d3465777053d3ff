// The page of trisolo-tools serve, put together from its parts: api.js (the server), common.js
// (shared helpers), board.js (the game card, what a learning game taught included), table.js
// (the header and the table panel), training.js (the training panel), chart.js (its chart) and
// replay.js (the board beside the chart). The browser loads them as modules from the server,
// which has them compiled in.
//
// Stable hooks of this page (the browser tests find the page by these ids; keep them):
//   #board, #cell-0 .. #cell-8 (data-mark "X" | "O" | ""; class "win" on the winning line,
//   class "greedy" on the agent's greedy cell; children .value and .badge when values show),
//   #status, #move-note (why a cell asked for cannot be played), #score, #opponent, #first,
//   #learn, #learn-note (how to turn learning on, while it is off), #values, #new-game,
//   #play-again, #verdict, #records, #learned, #shares-first, #shares-second,
//   #shares-first-best, #shares-second-best, #away-count, #blunders, #suboptimal and #away
//   (items are buttons with data-board), #position-view-back, #train-start,
//   #train-stop, #train-resume (shown while a stopped run can go on), #train-status, #train-error, #train-chart (one .point per check, .marker shapes
//   while the checks are few, one path.series with data-series per line, one .certified-mark
//   once certified, .axis-title), #train-key (one li with data-series per line drawn), #error,
//   #agent-view (#agent-board's .mini-cell: class "played" on the agent's cell, "best" on the
//   minimax player's best ones; #agent-view-caption, #agent-view-reads), #lessons (#lessons-rows:
//   one tr per update), #train-pace, #train-from-empty, #train-until-certified, #train-before
//   (#train-before-text, #train-keep, #train-restore), #train-next, each setting's mistake in
//   #train-NAME-error (.field-error), #replay-board (data-game, data-frame, data-done="true" on
//   a game's last position) and #replay-caption, .certified-copy in #verdict when a certified
//   version of the table is kept beside it, #key-note (shown when the page has no key of this
//   server's) and #cookie-note (shown when its requests' headers pass the server's bound).

import { hasToken, whenRefused } from './api.js';
import { $, dismissError } from './common.js';
import { applySummary as boardSummary, initBoard, newGame } from './board.js';
import { initTable, loadEval, loadSummary, refreshTable } from './table.js';
import { applySummary as trainingSummary, initTraining } from './training.js';

// A page without this server's key says what to do in words, once, and asks for nothing more.
function tellRefused(status) {
  const note = $(status === 431 ? 'cookie-note' : 'key-note');
  if (!note.hidden) return;
  note.hidden = false;
  document.querySelector('main.layout').hidden = true;
}
whenRefused(tellRefused);

if (!hasToken()) tellRefused(401);
initBoard({ onLearned: refreshTable });
initTable({
  onSummary: (s) => {
    boardSummary(s);
    trainingSummary(s);
  },
});
initTraining({ loadSummary, refreshTable });
$('error').addEventListener('click', dismissError);
loadSummary();
loadEval();
newGame();
