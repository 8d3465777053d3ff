// The board beside the training chart: a game of each check, the last game of the chunk that
// led to it as the training loop recorded it, replayed move by move. Before each of the
// learner's moves (X) its values show as on the main board, its greedy choice outlined and the
// move it makes dotted; then the move. While the run goes on, the latest check's game plays
// again and again, and a newer check's game takes over once the one on view has ended; when the
// run ends, its last game plays once more and stays.

import { $ } from './common.js';
import { miniBoard, paintCell } from './board.js';

// How long each moment of a game stays, in milliseconds, when the checks leave time for it;
// when they come faster, a game plays faster, to fit between two checks, down to a pace the eye
// still follows.
const LEARNER_STEP = 650;
const OPPONENT_STEP = 350;
const HOLD = 1500;
const FASTEST = 0.3;

const cells = [];
let onView = null;   // {game, check, between}
let pending = null;  // the latest check's game, waiting for the one on view to end
let frames = [];
let frame = 0;
let timer = null;
let looping = true;

const RESULT = { learner: 'the learner wins', opponent: 'the opponent wins', draw: 'a draw' };

// The moments of a game: each move's position before it (with the learner's values), then
// the last position with its winning line.
function framesOf(game, between) {
  const marks = Array(9).fill('');
  const out = [];
  for (const m of game.moves) {
    if (m.by === 'learner') {
      out.push({ marks: [...marks], values: m.values, greedy: m.greedy, played: m.cell, wait: LEARNER_STEP });
      marks[m.cell] = 'X';
    } else {
      marks[m.cell] = 'O';
      out.push({ marks: [...marks], wait: OPPONENT_STEP });
    }
  }
  out.push({ marks: [...marks], line: Array.isArray(game.line) ? game.line : [], wait: HOLD, last: true });
  const whole = out.reduce((sum, f) => sum + f.wait, 0);
  const scale = Number.isFinite(between) && between > 0 ? Math.min(1, Math.max(FASTEST, (0.9 * between) / whole)) : 1;
  for (const f of out) f.wait = Math.round(f.wait * scale);
  return out;
}

function paint(f) {
  const showValues = Array.isArray(f.values);
  const opts = { showValues, toMove: 'X', greedy: showValues ? f.greedy : null, line: f.line || [] };
  for (let i = 0; i < 9; i++) {
    const known = showValues && f.values[i] !== null && f.values[i] !== undefined;
    paintCell(cells[i], i, f.marks[i], known ? { value: f.values[i] } : undefined, opts);
    cells[i].classList.toggle('played', showValues && f.played === i);
  }
  const board = $('replay-board');
  board.dataset.frame = String(frame);
  board.dataset.done = f.last ? 'true' : 'false';
}

function caption() {
  const { game, check } = onView;
  const seat = game.learnerFirst ? 'opens' : 'moves second';
  const text = `Game ${game.game}, the last before the check at ${check.games} games: the learner (X) ${seat}, and ${RESULT[game.winner] || 'the game ends'}.`;
  $('replay-caption').textContent = text;
  const board = $('replay-board');
  board.dataset.game = String(game.game);
  board.setAttribute('aria-label', `${text} Moves: ${game.moves.map((m) => `${m.by === 'learner' ? 'X' : 'O'}${m.cell}`).join(' ')}`);
}

function show(next) {
  onView = next;
  frames = framesOf(next.game, next.between);
  frame = 0;
  caption();
  step();
}

function step() {
  timer = null;
  paint(frames[frame]);
  const wait = frames[frame].wait;
  if (frame + 1 < frames.length) {
    frame += 1;
    timer = setTimeout(step, wait);
    return;
  }
  // The game on view has ended: the newest one next, or this one again while the run goes on.
  timer = setTimeout(() => {
    timer = null;
    if (pending) {
      const next = pending;
      pending = null;
      show(next);
    } else if (looping) {
      show(onView);
    }
  }, wait);
}

// A check's game, to replay once the one on view has ended; `between`, the milliseconds
// since the check before, sets how fast it plays.
export function replay(game, check, between) {
  looping = true;
  if (!onView || (!timer && !pending)) {
    show({ game, check, between });
    return;
  }
  pending = { game, check, between };
}

// The run ended (`over`): its last game plays to its end and stays. A new run (not over)
// clears the board.
export function endReplay(over) {
  looping = false;
  if (over) {
    if (!timer && pending) {
      const next = pending;
      pending = null;
      show(next);
    }
    return;
  }
  clearTimeout(timer);
  timer = null;
  pending = null;
  onView = null;
  looping = true;
  for (let i = 0; i < 9; i++) paintCell(cells[i], i, '', undefined, { showValues: false, line: [] });
  const board = $('replay-board');
  delete board.dataset.game;
  delete board.dataset.frame;
  delete board.dataset.done;
  board.setAttribute('aria-label', 'No game yet');
}

export function initReplay() {
  cells.push(...miniBoard($('replay-board')));
  endReplay(false);
}
