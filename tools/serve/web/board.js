// The game card: the board and its values, the agent's last decision, the status, score and
// settings under the board, the games against the server, the keys, and the view of a
// position picked from the table panel.

import { api } from './api.js';
import {
  $, clearError, fmtG, fmtPct, fmtValue, learned, needsLightText, rgbCss, showError, span, svgEl,
  valueRgb,
} from './common.js';

const MARKS = ['', 'X', 'O'];
const OUTCOME_LETTER = { win: 'W', draw: 'D', loss: 'L' };
const OUTCOME_WORD = { win: 'win', draw: 'draw', loss: 'loss' };
const RESULT_TEXT = { person: 'You win!', agent: 'You lose.', draw: 'Draw.' };

const state = {
  game: null,
  busy: false,
  // Each new game or position request bumps its counter, so a slow answer to an older
  // request cannot overwrite what the person asked for since.
  gameSeq: 0,
  posSeq: 0,
  status: 'Starting a game…',
  statusResult: '',
  gameNote: '',
  // Why the cell just asked for cannot be played, the same for a click as for its digit.
  moveNote: '',
  mode: 'game',
  position: null,
  positionInfo: null,
  positionOpener: null,
  score: { person: 0, agent: 0, draw: 0 },
  focusCell: 0,
  prevMarks: Array(9).fill(''),
};

let hooks = { onLearned: () => {} };

// ---------- drawing marks and cells ----------

function markSvg(mark) {
  const svg = svgEl('svg', { viewBox: '0 0 100 100', class: `mark mark-${mark.toLowerCase()}`, 'aria-hidden': 'true', focusable: 'false' });
  if (mark === 'X') svg.append(svgEl('path', { d: 'M18 18 L82 82 M82 18 L18 82' }));
  else svg.append(svgEl('circle', { cx: 50, cy: 50, r: 34 }));
  return svg;
}

// Paints one cell (a main-board button or a small-board square) from the position's facts.
export function paintCell(el, i, mark, move, opts) {
  const showValues = opts.showValues && mark === '';
  el.dataset.mark = mark;
  el.classList.toggle('win', opts.line.includes(i));
  el.classList.toggle('greedy', showValues && opts.greedy === i);
  const parts = [];
  if (mark === '') parts.push(span('num', String(i)));
  else {
    const m = markSvg(mark);
    if (opts.fresh) m.classList.add('fresh');
    parts.push(m);
  }
  let bg = null;
  if (showValues && move) {
    // On O's turn there are no learned values by design, so only the exact-result letter shows.
    if (opts.toMove === 'X' && !opts.noValues) {
      const valueEl = span('value', fmtValue(move.value));
      if (learned(move.value)) bg = valueRgb(move.value);
      else valueEl.classList.add('none');
      parts.push(valueEl);
    }
    if (move.outcome && OUTCOME_LETTER[move.outcome]) {
      const badge = span('badge', OUTCOME_LETTER[move.outcome]);
      badge.dataset.outcome = move.outcome;
      parts.push(badge);
    }
  }
  el.replaceChildren(...parts);
  el.style.backgroundColor = bg ? rgbCss(bg) : '';
  el.classList.toggle('dark', !!bg && needsLightText(bg));
}

function describeMove(i, move, opts) {
  const bits = [];
  if (opts.showValues && move) {
    if (opts.toMove === 'X') bits.push(learned(move.value) ? `learned value ${fmtValue(move.value)}` : 'not learned');
    if (move.outcome) bits.push(`${OUTCOME_WORD[move.outcome] || move.outcome} by force`);
    if (opts.greedy === i) bits.push("the agent's choice");
  }
  return bits;
}

function movesByCell(position) {
  const map = new Map();
  if (position && Array.isArray(position.moves)) {
    for (const m of position.moves) map.set(m.cell, m);
  }
  return map;
}

// Fills `board`, an empty small board, with its nine cells; returns them.
export function miniBoard(board) {
  const made = [];
  for (let i = 0; i < 9; i++) {
    const c = document.createElement('div');
    c.className = 'mini-cell';
    c.setAttribute('aria-hidden', 'true');
    board.append(c);
    made.push(c);
  }
  return made;
}

// ---------- the main board ----------

const cells = Array.from({ length: 9 }, (_, i) => $(`cell-${i}`));
const cellDescs = [];

function boardModel() {
  if (state.mode === 'position' && state.position) {
    const p = state.position;
    return {
      cells: p.cells,
      moves: movesByCell(p),
      greedy: p.greedy ?? null,
      line: Array.isArray(p.line) ? p.line : [],
      toMove: p.toMove,
      showValues: true,
      interactive: false,
    };
  }
  const g = state.game;
  if (!g) {
    return { cells: Array(9).fill(0), moves: new Map(), greedy: null, line: [], toMove: null, showValues: false, interactive: false };
  }
  const view = g.view || null;
  return {
    cells: g.cells,
    moves: movesByCell(view),
    greedy: view ? view.greedy ?? null : null,
    line: Array.isArray(g.line) ? g.line : view && Array.isArray(view.line) ? view.line : [],
    toMove: view ? view.toMove : g.toMove,
    showValues: $('values').checked && !g.gone,
    interactive: canPlay(),
  };
}

function canPlay() {
  const g = state.game;
  return state.mode === 'game' && !!g && !g.over && !g.gone && g.toMove === 'O' && !state.busy;
}

function paintMainBoard() {
  const model = boardModel();
  for (let i = 0; i < 9; i++) {
    const mark = MARKS[model.cells[i]] ?? '';
    const move = model.moves.get(i);
    const fresh = mark !== '' && state.prevMarks[i] === '';
    paintCell(cells[i], i, mark, move, { ...model, fresh });
    state.prevMarks[i] = mark;
    cells[i].setAttribute('aria-label', `Cell ${i}, ${mark || 'free'}`);
    cells[i].setAttribute('aria-disabled', String(!(model.interactive && mark === '')));
    const bits = describeMove(i, move, model);
    if (model.line.includes(i)) bits.push('on the winning line');
    cellDescs[i].textContent = bits.join(', ');
  }
  $('board').setAttribute('aria-busy', String(state.busy));
  drawWinLine(model.line);
}

function drawWinLine(line) {
  const svg = $('board-line');
  const key = line.length === 3 ? line.join(',') : '';
  if (svg.dataset.line === key) return;
  svg.dataset.line = key;
  svg.replaceChildren();
  if (!key) return;
  const centre = (c) => [(c % 3) * 100 + 50, Math.floor(c / 3) * 100 + 50];
  const [a, , b] = [...line].sort((p, q) => p - q).map(centre);
  // Run the stroke a little past the outer cells' centres, so it reads as crossing them out.
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len = Math.hypot(dx, dy) || 1;
  const ext = 30;
  svg.append(svgEl('line', {
    x1: a[0] - (dx / len) * ext, y1: a[1] - (dy / len) * ext,
    x2: b[0] + (dx / len) * ext, y2: b[1] + (dy / len) * ext,
  }));
}

// ---------- the agent's last decision ----------

const miniCells = [];

// What the agent's panel says of how the opponent chooses, by what it reads.
const READS = {
  values: 'The numbers are its learned values, coloured as on the board; the outline marks its greedy move.',
  exact: 'The minimax player knows every move\'s exact outcome (the letters) and plays one of the best, drawn evenly; it learns nothing.',
  uniform: 'The random player ignores the position: each free cell is equally likely.',
};

function renderAgentView() {
  const section = $('agent-view');
  const g = state.game;
  const av = g && g.agentView;
  const show = state.mode === 'game' && $('values').checked && !!av;
  section.hidden = !show;
  if (!show) return;
  const reads = av.reads || 'values';
  const moves = movesByCell(av);
  const best = Array.isArray(av.best) ? av.best : [];
  const model = {
    moves,
    greedy: reads === 'values' ? av.greedy ?? null : null,
    line: [],
    toMove: av.toMove,
    showValues: true,
    noValues: reads !== 'values',
  };
  const said = [];
  for (let i = 0; i < 9; i++) {
    const mark = MARKS[av.cells[i]] ?? '';
    const move = moves.get(i);
    paintCell(miniCells[i], i, mark, move, model);
    miniCells[i].classList.toggle('played', av.played === i && mark === '');
    miniCells[i].classList.toggle('best', reads === 'exact' && best.includes(i));
    if (reads === 'uniform' && mark === '' && move) {
      miniCells[i].append(span('value chance', `1/${moves.size}`));
    }
    if (mark === '' && move) {
      const bits = reads === 'values' ? describeMove(i, move, model)
        : [`${OUTCOME_WORD[move.outcome] || move.outcome} by force`];
      if (reads === 'exact' && best.includes(i)) bits.push('a best move');
      if (reads === 'uniform') bits.push(`chance 1/${moves.size}`);
      said.push(`cell ${i}: ${bits.join(', ')}`);
    }
  }
  const parts = [];
  if (av.played !== null && av.played !== undefined) parts.push(`Played ${av.played}`);
  if (reads === 'values' && model.greedy !== null) parts.push(`greedy ${model.greedy}`);
  if (reads === 'exact' && best.length) parts.push(`best ${best.join(', ')}`);
  if (reads === 'uniform') parts.push(`each of ${moves.size} cells 1/${moves.size}`);
  $('agent-view-caption').textContent = parts.join(' · ');
  $('agent-view-reads').textContent = READS[reads] || '';
  $('agent-board').setAttribute('aria-label', `Position the agent moved in. ${parts.join(', ')}. ${said.join('; ')}`);
}

// ---------- what a learning game taught ----------

const NEXT = {
  q: 'next the value of the move the Q-learning agent would choose in the position it meets next (its greedy one), or the end of the game.',
  sarsa: 'next the value of the move the SARSA agent draws in the position it meets next, exploring as it plays, or the end of the game.',
};

function glyphOf(cellsArr, move) {
  const g = span('glyph');
  g.setAttribute('aria-hidden', 'true');
  for (let i = 0; i < 9; i++) {
    const c = document.createElement('i');
    c.className = i === move ? 'mv' : cellsArr[i] === 1 ? 'x' : cellsArr[i] === 2 ? 'o' : '';
    g.append(c);
  }
  return g;
}

function renderLessons() {
  const g = state.game;
  const lessons = g && g.learn && g.over && state.mode === 'game' && Array.isArray(g.lessons) ? g.lessons : [];
  $('lessons').hidden = lessons.length === 0;
  const rows = $('lessons-rows');
  const key = lessons.length ? `${g.id}:${lessons.length}` : '';
  if (rows.dataset.key === key) return;
  rows.dataset.key = key;
  $('lessons-next').textContent = NEXT[g && g.opponent] || NEXT.q;
  rows.replaceChildren(...lessons.map((u) => {
    const tr = document.createElement('tr');
    const position = document.createElement('td');
    position.className = 'lesson-position';
    position.append(glyphOf(u.cells, u.move), pictureNodes(pictureOf(u.cells)));
    const cells = [String(u.move), fmtG(u.old), fmtG(u.reward), u.next === null ? 'end' : fmtG(u.next), fmtG(u.alfa), fmtG(u.gamma), fmtG(u.value)];
    tr.append(position, ...cells.map((text) => {
      const td = document.createElement('td');
      td.textContent = text;
      return td;
    }));
    return tr;
  }));
}

// ---------- status, score, controls ----------

function statusFor(r) {
  const parts = [];
  if (r.agentMove !== null && r.agentMove !== undefined) parts.push(`The agent plays ${r.agentMove}`);
  if (r.over) parts.push(RESULT_TEXT[r.result] || 'Game over.');
  else if (r.toMove === 'O') parts.push('Your turn (O)');
  return parts.join(' · ');
}

function renderStatus() {
  const el = $('status');
  let text = state.status;
  let result = state.statusResult;
  if (state.mode === 'position' && state.position) {
    text = `Position ${state.position.board}, ${state.position.toMove} to move`;
    result = '';
  }
  if (el.textContent !== text) {
    // Each part keeps to one line, so a narrow screen never strands "(O)" on a line of its own.
    el.replaceChildren();
    text.split(' · ').forEach((part, k) => {
      if (k) el.append(' · ');
      el.append(span('nw', part));
    });
  }
  el.dataset.result = result;
  const note = $('move-note');
  if (note.textContent !== state.moveNote) note.textContent = state.moveNote;
  note.hidden = !state.moveNote;
  const s = state.score;
  $('score').textContent = `You ${s.person} · Agent ${s.agent} · Draws ${s.draw}`;
}

function renderControls() {
  const g = state.game;
  const over = !!g && (g.over || g.gone);
  $('play-again').hidden = !(state.mode === 'game' && over);
  const inPlay = !!g && !over;
  const differs = inPlay && (
    $('opponent').value !== g.opponent
    || $('first').value !== g.first
    || learnWanted() !== g.learn);
  $('settings-note').hidden = !differs;
  const note = $('game-note');
  note.textContent = state.gameNote;
  note.hidden = !state.gameNote || state.mode !== 'game';
  const legend = state.mode === 'position' || $('values').checked;
  $('legend').hidden = !legend;
  $('hint').hidden = legend;
  $('position-banner').hidden = state.mode !== 'position';
  document.querySelector('.game').classList.toggle('viewing', state.mode === 'position');
}

function renderAll() {
  paintMainBoard();
  renderAgentView();
  renderLessons();
  renderStatus();
  renderControls();
}

function learnWanted() {
  const box = $('learn');
  return box.checked && !box.disabled;
}

// Whether games may learn, from the server's summary; a greyed box says how to turn it on.
export function applySummary(s) {
  const learn = $('learn');
  const allowed = !!s.learnAllowed && !s.readOnly;
  learn.disabled = !allowed;
  if (!allowed) learn.checked = false;
  const why = allowed ? ''
    : s.readOnly && s.readOnlyWhy
      ? `Learning is off: ${s.readOnlyWhy}.`
      : s.readOnly
      ? 'Learning is off: the file is open read-only. Restart serve without --read-only and with --learn to let your games teach the agent.'
      : 'Learning is off: restart serve with --learn to let your games teach the agent.';
  $('learn-label').title = allowed ? 'The agent learns from the games you play and saves the file' : why;
  // The options as code, so that "--learn" reads as what to type.
  $('learn-note').replaceChildren(...why.split(/(--[a-z-]+)/).map((part, k) => {
    if (k % 2 === 0) return part;
    const code = document.createElement('code');
    code.textContent = part;
    return code;
  }));
  $('learn-note').hidden = allowed;
  renderControls();
}

// ---------- a game ----------

function takeGame(r, base) {
  const g = state.game && state.game.id === r.id ? state.game : { counted: false };
  Object.assign(g, base || {}, {
    id: r.id,
    cells: r.cells,
    toMove: r.toMove ?? null,
    over: !!r.over,
    result: r.result ?? null,
    line: r.line ?? null,
    agentMove: r.agentMove ?? null,
    agentView: r.agentView ?? null,
    view: r.view ?? null,
    lessons: Array.isArray(r.lessons) ? r.lessons : [],
    gone: false,
  });
  if (r.opponent) g.opponent = r.opponent;
  if (typeof r.learn === 'boolean') g.learn = r.learn;
  state.game = g;
  if (g.over && !g.counted && r.result && state.score[r.result] !== undefined) {
    g.counted = true;
    state.score[r.result] += 1;
  }
  state.status = statusFor(r);
  state.statusResult = g.over ? r.result || '' : '';
  return g;
}

export async function newGame() {
  if (state.mode === 'position') leavePositionView(false);
  const seq = ++state.gameSeq;
  const body = { opponent: $('opponent').value, first: $('first').value, learn: learnWanted() };
  state.busy = true;
  state.gameNote = '';
  state.moveNote = '';
  renderAll();
  try {
    const r = await api('POST', 'api/games', body);
    if (seq !== state.gameSeq) return;
    state.game = null;
    state.prevMarks.fill('');
    takeGame(r, { opponent: body.opponent, first: body.first, learn: body.learn });
    clearError('game');
  } catch (e) {
    if (seq !== state.gameSeq) return;
    showError(e.message, 'game');
    if (!state.game) state.status = 'No game. Press New game to try again.';
  } finally {
    if (seq === state.gameSeq) {
      state.busy = false;
      renderAll();
      if (canPlay() && document.activeElement && document.activeElement.closest('#play-again, #new-game')) focusCell(firstFreeCell());
    }
  }
}

async function play(cell) {
  const g = state.game;
  if (!canPlay() || g.cells[cell] !== 0) return;
  const seq = state.gameSeq;
  state.busy = true;
  state.moveNote = '';
  renderAll();
  try {
    const r = await api('POST', `api/games/${encodeURIComponent(g.id)}/moves`, { cell });
    if (seq !== state.gameSeq) return;
    takeGame(r);
    clearError('game');
    if (r.over && g.learn) {
      state.gameNote = r.saved ? 'The agent learned from this game; the file is saved.' : 'The agent learned from this game, but the file was not saved.';
      hooks.onLearned();
    }
  } catch (e) {
    if (seq !== state.gameSeq) return;
    showError(e.message, 'game');
    if (e.status === 404) {
      g.gone = true;
      state.status = 'This game is gone. Start a new one.';
      state.statusResult = '';
    } else if (e.status !== 0) {
      await resyncGame(seq);
    }
  } finally {
    if (seq === state.gameSeq) {
      state.busy = false;
      renderAll();
      if (state.game && (state.game.over || state.game.gone)) $('play-again').focus({ preventScroll: true });
    }
  }
}

// Why cell i cannot be played now, or '' when it can (or when the agent's answer is on its
// way, which the status shows already).
function refusal(i) {
  const g = state.game;
  if (state.mode === 'position') return 'This is a position from the table: press Back to the game to play.';
  if (!g || state.busy) return '';
  if (g.gone) return 'This game is gone: press Play again.';
  if (g.over) return 'The game is over: press Play again.';
  if (g.toMove !== 'O') return '';
  if (g.cells[i] !== 0) return `Cell ${i} is taken: pick a free cell.`;
  return '';
}

// A click on a cell and its digit key do the same: play it, or say why not.
function ask(cell) {
  if (canPlay() && state.game.cells[cell] === 0) {
    play(cell);
    return;
  }
  const why = refusal(cell);
  if (why) {
    state.moveNote = why;
    renderStatus();
  }
}

// After a refused move the page may hold a stale board; the server's copy is the truth.
async function resyncGame(seq) {
  const g = state.game;
  if (!g) return;
  try {
    const r = await api('GET', `api/games/${encodeURIComponent(g.id)}`);
    if (seq === state.gameSeq) takeGame(r);
  } catch (e) {
    if (seq === state.gameSeq && e.status === 404) {
      g.gone = true;
      state.status = 'This game is gone. Start a new one.';
    }
  }
}

function firstFreeCell() {
  const model = boardModel();
  const i = model.cells.findIndex((c) => c === 0);
  return i < 0 ? 4 : i;
}

function focusCell(i) {
  state.focusCell = i;
  cells.forEach((c, k) => c.setAttribute('tabindex', k === i ? '0' : '-1'));
  cells[i].focus({ preventScroll: true });
}

// ---------- position view ----------

export async function openPosition(button, info) {
  const seq = ++state.posSeq;
  try {
    const p = await api('GET', `api/position?board=${encodeURIComponent(info.board)}&toMove=X`);
    if (seq !== state.posSeq) return;
    clearError('table');
    state.mode = 'position';
    state.position = p;
    state.positionInfo = info;
    state.moveNote = '';
    markOpener(button);
    renderPositionBanner();
    renderAll();
    $('position-view-back').focus();
  } catch (e) {
    if (seq === state.posSeq) showError(e.message, 'table');
  }
}

// The board of the position on view when it came from the list of `kind`, or null.
export function openedBoard(kind) {
  const info = state.positionInfo;
  return info && info.kind === kind ? info.board : null;
}

// The list item that opened the position on view (the lists redraw it after each refresh).
export function markOpener(button) {
  if (state.positionOpener && state.positionOpener !== button) state.positionOpener.removeAttribute('aria-current');
  state.positionOpener = button;
  if (button) button.setAttribute('aria-current', 'true');
}

function renderPositionBanner() {
  const p = state.position;
  const info = state.positionInfo || {};
  const box = $('position-info');
  const pic = pictureNodes(info.picture || pictureOf(p.cells));
  const what = info.kind === 'blunder'
    ? `blunder: move ${info.move}`
    : info.kind === 'suboptimal'
      ? `not minimax-optimal: move ${info.move}${info.best && info.best.length ? `, best ${info.best.join(' or ')}` : ''}`
      : info.kind === 'away'
        ? `gives wins away: move ${info.move} wins ${fmtPct(Number(info.wins))} against random${info.best && info.best.length ? `, best ${info.best.join(' or ')} ${fmtPct(Number(info.bestWins))}` : ''}`
        : '';
  box.replaceChildren(span('', `board ${p.board}`), pic);
  if (what) box.append(span('', what));
}

function leavePositionView(refocus = true) {
  state.posSeq++;
  state.mode = 'game';
  state.position = null;
  state.positionInfo = null;
  state.moveNote = '';
  markOpener(null);
  renderAll();
  if (refocus) {
    focusCell(canPlay() ? firstFreeCell() : state.focusCell);
    $('board').scrollIntoView({ block: 'nearest' });
  }
}

// The picture text with its marks in their colours ("O.X/.../..." stays the element's text).
export function pictureNodes(picture) {
  const box = span('pic');
  for (const ch of String(picture)) {
    const up = ch.toUpperCase();
    box.append(up === 'X' || up === 'O' ? span(`tok-${up.toLowerCase()}`, ch) : ch);
  }
  return box;
}

function pictureOf(cellsArr) {
  const ch = cellsArr.map((c) => (c === 1 ? 'X' : c === 2 ? 'O' : '.')).join('');
  return `${ch.slice(0, 3)}/${ch.slice(3, 6)}/${ch.slice(6, 9)}`;
}

// ---------- keys and wiring ----------

function isTyping(target) {
  if (!target || !target.closest) return false;
  const el = target.closest('input, select, textarea, [contenteditable=""], [contenteditable="true"]');
  if (!el) return false;
  return !(el.tagName === 'INPUT' && ['checkbox', 'radio', 'button', 'submit', 'reset'].includes(el.type));
}

function onKey(e) {
  if (e.ctrlKey || e.metaKey || e.altKey || e.defaultPrevented) return;
  if (isTyping(e.target)) return;
  if (/^[0-8]$/.test(e.key)) {
    e.preventDefault();
    ask(Number(e.key));
  }
}

// Arrow keys walk the grid, so the board takes one Tab stop rather than nine.
function onBoardKey(e) {
  const i = cells.indexOf(document.activeElement);
  if (i < 0) return;
  const r = Math.floor(i / 3);
  const c = i % 3;
  let next = null;
  if (e.key === 'ArrowRight') next = r * 3 + Math.min(2, c + 1);
  else if (e.key === 'ArrowLeft') next = r * 3 + Math.max(0, c - 1);
  else if (e.key === 'ArrowDown') next = Math.min(2, r + 1) * 3 + c;
  else if (e.key === 'ArrowUp') next = Math.max(0, r - 1) * 3 + c;
  else if (e.key === 'Home') next = r * 3;
  else if (e.key === 'End') next = r * 3 + 2;
  if (next !== null) {
    e.preventDefault();
    focusCell(next);
  }
}

function buildStatic() {
  const descBox = document.createElement('div');
  descBox.className = 'sr-only';
  for (let i = 0; i < 9; i++) {
    const d = document.createElement('span');
    d.id = `cell-${i}-desc`;
    descBox.append(d);
    cellDescs.push(d);
    cells[i].setAttribute('aria-describedby', d.id);
  }
  document.querySelector('.board-wrap').append(descBox);

  miniCells.push(...miniBoard($('agent-board')));

  const stops = [];
  for (let v = -100; v <= 100; v += 10) stops.push(`${rgbCss(valueRgb(v))} ${(v + 100) / 2}%`);
  $('legend-gradient').style.background = `linear-gradient(to right, ${stops.join(', ')})`;
}

// onLearned(): a game that learned has ended, so the table changed.
export function initBoard(given) {
  hooks = { ...hooks, ...given };
  buildStatic();
  cells.forEach((c, i) => {
    c.addEventListener('click', () => {
      state.focusCell = i;
      cells.forEach((o, k) => o.setAttribute('tabindex', k === i ? '0' : '-1'));
      ask(i);
    });
  });
  $('board').addEventListener('keydown', onBoardKey);
  document.addEventListener('keydown', onKey);
  $('new-game').addEventListener('click', newGame);
  $('play-again').addEventListener('click', newGame);
  $('values').addEventListener('change', renderAll);
  for (const id of ['opponent', 'first', 'learn']) $(id).addEventListener('change', renderControls);
  $('position-view-back').addEventListener('click', () => leavePositionView(true));
  renderAll();
}
