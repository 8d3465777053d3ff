// Stable hooks of this page (the browser tests find the page by these ids; keep them):
//   #board, #cell-0 .. #cell-8 (data-mark "X" | "O" | ""; class "win" on the winning line,
//   class "greedy" on the agent's greedy cell; children .value and .badge when values show),
//   #status, #score, #opponent, #first, #learn, #values, #new-game, #play-again, #verdict,
//   #records, #learned, #shares-first, #shares-second, #blunders and #suboptimal (items are
//   buttons with data-board), #position-view-back, #train-start, #train-stop, #train-status,
//   #train-chart (one .point per check, one .certified-mark once certified), #error, #agent-view,
//   .certified-copy in #verdict when a certified version of the table is kept beside it.
'use strict';

const $ = (id) => document.getElementById(id);
const SVG_NS = 'http://www.w3.org/2000/svg';

const MARKS = ['', 'X', 'O'];
const OUTCOME_LETTER = { win: 'W', draw: 'D', loss: 'L' };
const OUTCOME_WORD = { win: 'win', draw: 'draw', loss: 'loss' };
const RESULT_TEXT = { person: 'You win!', agent: 'You lose.', draw: 'Draw.' };

const state = {
  summary: null,
  evaluation: null,
  game: null,
  busy: false,
  // Each new game or position request bumps its counter, so a slow answer to an older
  // request cannot overwrite what the person asked for since.
  gameSeq: 0,
  posSeq: 0,
  status: 'Starting a game…',
  statusResult: '',
  gameNote: '',
  mode: 'game',
  position: null,
  positionInfo: null,
  positionOpener: null,
  score: { person: 0, agent: 0, draw: 0 },
  errorSource: null,
  focusCell: 0,
  prevMarks: Array(9).fill(''),
  train: { running: false, starting: false, stopping: false, seed: null, checks: [], done: null, live: true },
};

// ---------- talking to the server ----------

class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

async function api(method, path, body) {
  const init = { method, headers: { Accept: 'application/json' } };
  if (method !== 'GET') {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body ?? {});
  }
  let res;
  try {
    res = await fetch(path, init);
  } catch {
    throw new ApiError(0, 'The server cannot be reached.');
  }
  let data = null;
  const text = await res.text().catch(() => '');
  if (text) {
    try { data = JSON.parse(text); } catch { data = null; }
  }
  if (!res.ok) {
    const reason = data && typeof data.error === 'string' && data.error
      ? data.error
      : `${res.status} ${res.statusText}`.trim();
    throw new ApiError(res.status, reason);
  }
  if (data === null || typeof data !== 'object') throw new ApiError(res.status, 'The server sent no JSON.');
  return data;
}

// ---------- errors ----------

// Every error goes to the page's line; the panel it concerns repeats it where the person is looking.
function showError(message, source) {
  const el = $('error');
  el.textContent = message;
  el.hidden = false;
  state.errorSource = source;
  const local = source === 'train' ? $('train-error') : source === 'table' ? $('table-error') : null;
  if (local) {
    local.textContent = message;
    local.hidden = false;
  }
}

function clearError(source) {
  if (state.errorSource === source) {
    $('error').hidden = true;
    $('error').textContent = '';
    state.errorSource = null;
  }
  const local = source === 'train' ? $('train-error') : source === 'table' ? $('table-error') : null;
  if (local) {
    local.hidden = true;
    local.textContent = '';
  }
}

// ---------- numbers and colours ----------

function fmtValue(v) {
  if (v === null || v === undefined || !Number.isFinite(v)) return '–';
  if (v === 0) return '0.00';
  if (Math.abs(v) >= 1000) return String(Math.round(v));
  const s = v.toPrecision(3);
  return s.includes('e') ? String(Number(s)) : s;
}

function fmtPct(p, digits = 2) {
  return Number.isFinite(p) ? `${p.toFixed(digits)} %` : '–';
}

function fmtGames(n) {
  if (n >= 1e6) return `${+(n / 1e6).toFixed(2)}M`;
  if (n >= 1e3) return `${+(n / 1e3).toFixed(1)}k`;
  return String(n);
}

const NEUTRAL = [245, 247, 250];
const GOOD = [31, 111, 181];
const BAD = [200, 89, 10];

// A gentle curve, so a value of 10 already tints its cell and the eye finds the sign at once.
function valueRgb(v) {
  if (v === null || v === undefined || !Number.isFinite(v)) return NEUTRAL;
  const t = Math.min(1, Math.abs(v) / 100) ** 0.7;
  const end = v >= 0 ? GOOD : BAD;
  return NEUTRAL.map((c, i) => Math.round(c + (end[i] - c) * t));
}

function rgbCss(rgb) {
  return `rgb(${rgb[0]}, ${rgb[1]}, ${rgb[2]})`;
}

function luminance(rgb) {
  const lin = rgb.map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
}

// White text where it contrasts better than ink does.
function needsLightText(rgb) {
  const l = luminance(rgb);
  return (1.05) / (l + 0.05) > (l + 0.05) / (0.012 + 0.05);
}

// ---------- drawing marks ----------

function svgEl(name, attrs = {}) {
  const el = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

function markSvg(mark) {
  const svg = svgEl('svg', { viewBox: '0 0 100 100', class: `mark mark-${mark.toLowerCase()}`, 'aria-hidden': 'true', focusable: 'false' });
  if (mark === 'X') svg.append(svgEl('path', { d: 'M18 18 L82 82 M82 18 L18 82' }));
  else svg.append(svgEl('circle', { cx: 50, cy: 50, r: 34 }));
  return svg;
}

function span(cls, text) {
  const el = document.createElement('span');
  el.className = cls;
  if (text !== undefined) el.textContent = text;
  return el;
}

// Paints one cell (a main-board button or a small-board square) from the position's facts.
function paintCell(el, i, mark, move, opts) {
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
    if (opts.toMove === 'X') {
      const valueEl = span('value', fmtValue(move.value));
      if (move.value === null || move.value === undefined) valueEl.classList.add('none');
      else bg = valueRgb(move.value);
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
    if (opts.toMove === 'X') bits.push(move.value === null || move.value === undefined ? 'no learned value' : `value ${fmtValue(move.value)}`);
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

function renderAgentView() {
  const section = $('agent-view');
  const g = state.game;
  const av = g && g.agentView;
  const show = state.mode === 'game' && $('values').checked && !!av;
  section.hidden = !show;
  if (!show) return;
  const model = {
    moves: movesByCell(av),
    greedy: av.greedy ?? null,
    line: [],
    toMove: av.toMove,
    showValues: true,
  };
  const said = [];
  for (let i = 0; i < 9; i++) {
    const mark = MARKS[av.cells[i]] ?? '';
    const move = model.moves.get(i);
    paintCell(miniCells[i], i, mark, move, model);
    miniCells[i].classList.toggle('played', g.agentMove === i && mark === '');
    if (mark === '' && move) said.push(`cell ${i}: ${describeMove(i, move, model).join(', ')}`);
  }
  const parts = [];
  if (g.agentMove !== null && g.agentMove !== undefined) parts.push(`Played ${g.agentMove}`);
  if (model.greedy !== null) parts.push(`greedy ${model.greedy}`);
  $('agent-view-caption').textContent = parts.join(' · ');
  $('agent-board').setAttribute('aria-label', `Position the agent moved in. ${parts.join(', ')}. ${said.join('; ')}`);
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
  renderStatus();
  renderControls();
}

function learnWanted() {
  const box = $('learn');
  return box.checked && !box.disabled;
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

async function newGame() {
  if (state.mode === 'position') leavePositionView(false);
  const seq = ++state.gameSeq;
  const body = { opponent: $('opponent').value, first: $('first').value, learn: learnWanted() };
  state.busy = true;
  state.gameNote = '';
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
  renderAll();
  try {
    const r = await api('POST', `api/games/${encodeURIComponent(g.id)}/moves`, { cell });
    if (seq !== state.gameSeq) return;
    takeGame(r);
    clearError('game');
    if (r.over && g.learn) {
      state.gameNote = r.saved ? 'The agent learned from this game; the file is saved.' : 'The agent learned from this game, but the file was not saved.';
      refreshTable();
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

async function openPosition(button, info) {
  const seq = ++state.posSeq;
  try {
    const p = await api('GET', `api/position?board=${encodeURIComponent(info.board)}&toMove=X`);
    if (seq !== state.posSeq) return;
    clearError('table');
    state.mode = 'position';
    state.position = p;
    state.positionInfo = info;
    markOpener(button);
    renderPositionBanner();
    renderAll();
    $('position-view-back').focus();
  } catch (e) {
    if (seq === state.posSeq) showError(e.message, 'table');
  }
}

function markOpener(button) {
  if (state.positionOpener) state.positionOpener.removeAttribute('aria-current');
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
      : '';
  box.replaceChildren(span('', `board ${p.board}`), pic);
  if (what) box.append(span('', what));
}

function leavePositionView(refocus = true) {
  state.posSeq++;
  state.mode = 'game';
  state.position = null;
  state.positionInfo = null;
  markOpener(null);
  renderAll();
  if (refocus) {
    focusCell(canPlay() ? firstFreeCell() : state.focusCell);
    $('board').scrollIntoView({ block: 'nearest' });
  }
}

// The picture text with its marks in their colours ("O.X/.../..." stays the element's text).
function pictureNodes(picture) {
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

// ---------- summary and table ----------

async function loadSummary() {
  try {
    const s = await api('GET', 'api/summary');
    state.summary = s;
    renderSummary();
    clearError('summary');
  } catch (e) {
    showError(e.message, 'summary');
  }
}

function renderSummary() {
  const s = state.summary;
  if (!s) return;
  renderVerdict();
  $('file-name').textContent = s.file ?? '';
  document.title = s.file ? `${s.file} · trisolo` : 'trisolo';
  $('file-records').textContent = String(s.records ?? '–');
  $('records').textContent = String(s.records ?? '–');
  $('learned').textContent = String(s.learned ?? '–');

  const learn = $('learn');
  const allowed = !!s.learnAllowed && !s.readOnly;
  learn.disabled = !allowed;
  if (!allowed) learn.checked = false;
  $('learn-label').title = allowed ? 'The agent learns from the games you play and saves the file' : 'Learning is off for this file';

  const t = state.train;
  if (s.training && typeof s.training.running === 'boolean') {
    t.running = s.training.running;
    if (!t.running) t.stopping = false;
  }
  renderTrain();
  renderControls();
}

let evalInFlight = null;
let evalAgain = false;

// Refreshes coalesce: a second call while one is on the way asks for one more, not for many.
async function loadEval() {
  if (evalInFlight) {
    evalAgain = true;
    return evalInFlight;
  }
  evalInFlight = (async () => {
    do {
      evalAgain = false;
      try {
        const e = await api('GET', 'api/eval');
        renderEval(e);
        clearError('table');
      } catch (err) {
        showError(err.message, 'table');
        if (!$('verdict').dataset.state || $('verdict').dataset.state === 'pending') {
          setVerdict('unknown', 'Verdict unavailable');
        }
      }
    } while (evalAgain);
    evalInFlight = null;
  })();
  return evalInFlight;
}

function refreshTable() {
  loadSummary();
  loadEval();
}

function setVerdict(kind, text) {
  const el = $('verdict');
  el.dataset.state = kind;
  el.replaceChildren(document.createTextNode(text));
}

// "X2 O0 X1": the letter takes the mark's colour, so O and 0 never look alike.
function lineNodes(line) {
  const box = span('line-text');
  String(line).trim().split(/\s+/).forEach((tok, k) => {
    if (k) box.append(' ');
    const m = /^([XO])(\d)$/i.exec(tok);
    if (!m) {
      box.append(tok);
      return;
    }
    const t = span('tok');
    t.append(span(`tok-${m[1].toLowerCase()}`, m[1].toUpperCase()), m[2]);
    box.append(t);
  });
  return box;
}

// The verdict badge; when the table is beatable and a certified version of it is kept beside
// the file, the badge says where.
function renderVerdict() {
  const e = state.evaluation;
  if (!e) return;
  const v = e.verdict || {};
  if (v.unbeatable) {
    setVerdict('good', 'Unbeatable from both seats');
    return;
  }
  const losing = [];
  if (v.first && v.first.worst === 'loss') losing.push(['first', v.first.line]);
  if (v.second && v.second.worst === 'loss') losing.push(['second', v.second.line]);
  const el = $('verdict');
  el.dataset.state = 'bad';
  el.replaceChildren();
  if (!losing.length) el.append('Not unbeatable');
  losing.forEach(([seat, line], k) => {
    el.append(k === 0 ? `Loses moving ${seat}: ` : ` · moving ${seat}: `);
    if (line) el.append(lineNodes(line));
  });
  const copy = state.summary && state.summary.certifiedCopy;
  if (copy) el.append(span('certified-copy', ` · a certified version is kept as ${copy}`));
}

function renderEval(e) {
  state.evaluation = e;
  const v = e.verdict || {};
  renderVerdict();
  $('verdict').title = `${v.reached ?? '?'} positions reached, ${v.suboptimal ?? '?'} not minimax-optimal`;
  $('reached').textContent = String(v.reached ?? '–');
  $('suboptimal-count').textContent = String(v.suboptimal ?? '–');

  const shares = e.shares || {};
  renderShare('first', 'Moving first', shares.first);
  renderShare('second', 'Moving second', shares.second);

  renderList('blunders', e.blunders || [], 'blunder');
  renderList('suboptimal', e.suboptimal || [], 'suboptimal');
}

function renderShare(seat, label, s) {
  const bar = $(`shares-${seat}`);
  const text = $(`shares-${seat}-text`);
  if (!s) {
    bar.replaceChildren();
    bar.setAttribute('aria-label', `${label}: no data`);
    text.textContent = '';
    return;
  }
  const segs = [['wins', s.wins], ['draws', s.draws], ['losses', s.losses]];
  bar.replaceChildren(...segs.map(([kind, p]) => {
    const seg = span(`share-seg ${kind}`);
    const w = Math.max(0, Math.min(100, Number(p) || 0));
    seg.style.width = `${w}%`;
    // A label only where it fits; the line under the bar carries every number anyway.
    if (w >= 14) seg.textContent = `${w.toFixed(1)}%`;
    else if (w >= 7) seg.textContent = `${Math.round(w)}%`;
    return seg;
  }));
  const words = segs.map(([kind, p]) => `${kind} ${fmtPct(Number(p))}`);
  bar.setAttribute('aria-label', `${label} against random: ${words.join(', ')}`);
  text.replaceChildren();
  segs.forEach(([kind, p], k) => {
    if (k) text.append(' · ');
    const b = document.createElement('b');
    b.textContent = fmtPct(Number(p));
    text.append(b, ` ${kind}`);
  });
}

function glyph(picture, move) {
  const marks = String(picture || '').replace(/\//g, '');
  if (marks.length !== 9) return null;
  const g = span('glyph');
  g.setAttribute('aria-hidden', 'true');
  for (let i = 0; i < 9; i++) {
    const c = document.createElement('i');
    const ch = marks[i].toUpperCase();
    if (ch === 'X') c.className = 'x';
    else if (ch === 'O') c.className = 'o';
    else if (i === move) c.className = 'mv';
    g.append(c);
  }
  return g;
}

function renderList(id, items, kind) {
  const list = $(id);
  const countEl = $(id === 'blunders' ? 'blunders-count' : 'suboptimal-list-count');
  countEl.textContent = `(${items.length})`;
  const openBoard = state.positionInfo && state.positionInfo.kind === kind ? state.positionInfo.board : null;
  list.replaceChildren();
  if (!items.length) {
    const li = document.createElement('li');
    li.className = 'empty';
    li.textContent = 'None';
    list.append(li);
    return;
  }
  for (const item of items) {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'pos-item';
    b.dataset.board = String(item.board);
    b.dataset.move = String(item.move);
    const g = glyph(item.picture, item.move);
    const body = span('');
    body.append(pictureNodes(item.picture || ''));
    const meta = span('meta', `board ${item.board} · move ${item.move}`);
    if (kind === 'suboptimal' && Array.isArray(item.best) && item.best.length) {
      meta.append(` · best ${item.best.join(', ')}`);
    }
    if (kind === 'blunder') {
      if (item.trained === false) meta.append(span('tag', 'untrained'));
      if (item.perfectLeadsThere) meta.append(span('tag', 'on a perfect line'));
    }
    body.append(meta);
    if (g) b.append(g);
    b.append(body);
    const info = { kind, board: item.board, move: item.move, best: item.best, picture: item.picture };
    b.addEventListener('click', () => openPosition(b, info));
    if (openBoard !== null && String(openBoard) === String(item.board)) {
      state.positionOpener = b;
      b.setAttribute('aria-current', 'true');
    }
    li.append(b);
    list.append(li);
  }
}

// ---------- training ----------

function renderTrain() {
  const s = state.summary;
  const t = state.train;
  const readOnly = !!(s && s.readOnly);
  const form = $('train-form');
  for (const el of form.elements) {
    if (el.id === 'train-stop') continue;
    el.disabled = readOnly || (el.id === 'train-start' && (t.running || t.starting));
  }
  $('train-stop').disabled = readOnly || !t.running || t.stopping;

  const status = $('train-status');
  let text;
  let kind = '';
  const last = t.checks[t.checks.length - 1];
  const seed = t.seed !== null && t.seed !== undefined ? ` (seed ${t.seed})` : '';
  if (readOnly) {
    text = 'Training is off: the file is open read-only.';
  } else if (t.starting) {
    text = 'Starting…';
  } else if (t.running) {
    kind = 'running';
    text = t.stopping ? 'Stopping…' : last
      ? `Running${seed}: ${last.games} games, ${fmtSeconds(last.seconds)} · first ${last.first}, second ${last.second} · ${last.suboptimal} not optimal`
      : `Running${seed}…`;
  } else if (t.done) {
    const d = t.done;
    const how = d.certified ? 'Certified' : d.stopped ? 'Stopped' : 'Not certified';
    kind = d.certified ? 'certified' : '';
    text = `${how} after ${d.games} games, ${fmtSeconds(d.seconds)}${seed}${d.saved ? ' · saved' : ' · not saved'}`;
  } else if (last) {
    text = `Last run${seed}: ${last.games} games${last.certified ? ', certified' : ''}`;
  } else {
    text = 'No training run yet.';
  }
  if (!t.live && !readOnly) text += ' · live updates lost, reconnecting…';
  if (status.textContent !== text) status.textContent = text;
  status.dataset.state = kind;
}

function fmtSeconds(s) {
  return Number.isFinite(s) ? `${s < 10 ? s.toFixed(2) : s.toFixed(1)} s` : '? s';
}

function readTrainOptions() {
  const raw = (id) => $(id).value.trim();
  const number = (id, name) => {
    const v = raw(id);
    const n = Number(v);
    if (v === '' || !Number.isFinite(n)) throw new Error(`${name} must be a number.`);
    return n;
  };
  const count = (id, name) => {
    const n = number(id, name);
    if (!Number.isInteger(n) || n < 1) throw new Error(`${name} must be a whole number of at least 1.`);
    return n;
  };
  const opponent = raw('train-opponent');
  if (!opponent) throw new Error('Opponent is empty.');
  const body = {
    learner: $('train-learner').value,
    opponent,
    alfa: number('train-alfa', 'Alfa'),
    delta: number('train-delta', 'Delta'),
    epsilon: number('train-epsilon', 'Epsilon'),
    chunk: count('train-chunk', 'Chunk'),
    maxGames: count('train-max-games', 'Max games'),
  };
  // A number input holding text that is not a number reports an empty value but a bad state.
  if ($('train-seed').validity.badInput) throw new Error('Seed must be a whole number.');
  const seed = raw('train-seed');
  if (seed !== '') {
    const n = Number(seed);
    if (!Number.isInteger(n) || n < 0 || n > 4294967295) throw new Error('Seed must be a whole number from 0 to 4294967295.');
    body.seed = n;
  }
  return body;
}

async function startTraining(ev) {
  ev.preventDefault();
  const t = state.train;
  if (t.running || t.starting) return;
  let body;
  try {
    body = readTrainOptions();
  } catch (e) {
    showError(e.message, 'train');
    return;
  }
  t.starting = true;
  renderTrain();
  try {
    const r = await api('POST', 'api/train', body);
    clearError('train');
    t.running = true;
    t.stopping = false;
    if (r.seed !== undefined) t.seed = r.seed;
  } catch (e) {
    showError(e.message, 'train');
    if (e.status === 409 || e.status === 403) loadSummary();
  } finally {
    t.starting = false;
    renderTrain();
  }
}

async function stopTraining() {
  const t = state.train;
  t.stopping = true;
  renderTrain();
  try {
    const r = await api('POST', 'api/train/stop', {});
    clearError('train');
    if (!r.stopping) {
      t.stopping = false;
      loadSummary();
    }
  } catch (e) {
    t.stopping = false;
    showError(e.message, 'train');
  } finally {
    renderTrain();
  }
}

let events = null;

function connectEvents() {
  if (typeof EventSource === 'undefined') return;
  events = new EventSource('api/train/events');
  const parse = (e) => {
    try { return JSON.parse(e.data); } catch { return null; }
  };
  events.addEventListener('open', () => {
    state.train.live = true;
    renderTrain();
  });
  events.addEventListener('reset', (e) => {
    const d = parse(e) || {};
    const t = state.train;
    t.checks = [];
    t.done = null;
    t.seed = d.seed ?? null;
    scheduleChart();
    // A replay also starts with a reset, and the run it replays may be over: ask which.
    loadSummary();
    renderTrain();
  });
  events.addEventListener('check', (e) => {
    const d = parse(e);
    if (!d) return;
    state.train.checks.push(d);
    scheduleChart();
    renderTrain();
  });
  events.addEventListener('done', (e) => {
    const d = parse(e) || {};
    const t = state.train;
    t.done = d;
    t.running = false;
    t.stopping = false;
    renderTrain();
    refreshTable();
  });
  events.addEventListener('error', () => {
    // The browser retries by itself while the stream is only interrupted; when it has
    // given up (the server refused the stream) open a new one a little later.
    state.train.live = false;
    renderTrain();
    if (events.readyState === EventSource.CLOSED) {
      events = null;
      setTimeout(connectEvents, 5000);
    }
  });
}

// ---------- the training chart ----------

let chartQueued = false;
let chartWidth = 0;

// A replay on connect can bring hundreds of checks in one burst; drawing once per frame is enough.
function scheduleChart() {
  if (chartQueued) return;
  chartQueued = true;
  requestAnimationFrame(() => {
    chartQueued = false;
    drawChart();
  });
}

function niceStep(raw) {
  if (!(raw > 0)) return 1;
  const pow = 10 ** Math.floor(Math.log10(raw));
  const f = raw / pow;
  const nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 2.5 ? 2.5 : f <= 5 ? 5 : 10;
  return nice * pow;
}

function drawChart() {
  const svg = $('train-chart');
  // Drawn at its own pixel width, so the labels keep their size from a phone to a desktop.
  const W = Math.round(Math.min(1000, Math.max(300, svg.clientWidth || 640)));
  const H = W < 500 ? 250 : 300;
  svg.setAttribute('viewBox', `0 0 ${W} ${H}`);
  chartWidth = W;
  const m = { l: 40, r: 44, t: 26, b: 38 };
  const pw = W - m.l - m.r;
  const ph = H - m.t - m.b;
  const checks = state.train.checks;
  svg.replaceChildren();

  const gridG = svgEl('g', { class: 'grid' });
  const axisG = svgEl('g', { class: 'axis' });
  svg.append(gridG, axisG);

  const subMaxRaw = Math.max(1, ...checks.map((c) => Number(c.suboptimal) || 0));
  // Four steps on the left axis, so its ticks sit on the same grid lines as 0/25/50/75/100 %.
  const subStep = Math.max(1, Math.ceil(niceStep(subMaxRaw / 4)));
  const subMax = subStep * 4;
  const gamesMaxRaw = Math.max(1, ...checks.map((c) => Number(c.games) || 0));
  const gStep = niceStep(gamesMaxRaw / (W < 500 ? 3 : 5));
  const gMax = Math.ceil(gamesMaxRaw / gStep) * gStep;

  const x = (g) => m.l + (g / gMax) * pw;
  const yS = (s) => m.t + (1 - s / subMax) * ph;
  const yP = (p) => m.t + (1 - p / 100) * ph;

  const empty = checks.length === 0;
  for (let k = 0; k <= 4; k++) {
    const y = m.t + (k / 4) * ph;
    gridG.append(svgEl('line', { x1: m.l, x2: W - m.r, y1: y, y2: y }));
    if (empty) continue;
    const left = svgEl('text', { x: m.l - 8, y: y + 4, 'text-anchor': 'end' });
    left.textContent = String(subMax - k * subStep);
    const right = svgEl('text', { x: W - m.r + 8, y: y + 4, 'text-anchor': 'start' });
    right.textContent = `${100 - k * 25}%`;
    axisG.append(left, right);
  }
  for (let g = 0; !empty && g <= gMax + 1e-9; g += gStep) {
    const xx = x(g);
    gridG.append(svgEl('line', { x1: xx, x2: xx, y1: m.t, y2: H - m.b }));
    const t = svgEl('text', { x: xx, y: H - m.b + 16, 'text-anchor': 'middle' });
    t.textContent = fmtGames(g);
    axisG.append(t);
  }
  axisG.append(svgEl('line', { class: 'base', x1: m.l, x2: W - m.r, y1: H - m.b, y2: H - m.b }));
  const titles = [
    [2, 12, 'start', 'not optimal'],
    [W - 2, 12, 'end', 'vs random'],
    [m.l + pw / 2, H - 4, 'middle', 'games'],
  ];
  for (const [tx, ty, anchor, label] of titles) {
    const t = svgEl('text', { class: 'axis-title', x: tx, y: ty, 'text-anchor': anchor });
    t.textContent = label;
    svg.append(t);
  }

  if (!checks.length) {
    const t = svgEl('text', { class: 'empty', x: m.l + pw / 2, y: m.t + ph / 2, 'text-anchor': 'middle' });
    t.textContent = 'The chart grows at each check of a run';
    svg.append(t);
    svg.setAttribute('aria-label', 'Training chart: no checks yet');
    return;
  }

  const share = (c, seat, key) => {
    const v = c.shares && c.shares[seat] ? Number(c.shares[seat][key]) : NaN;
    return Number.isFinite(v) ? v : null;
  };
  const path = (fn, cls) => {
    let d = '';
    for (const c of checks) {
      const v = fn(c);
      if (v === null) continue;
      d += `${d ? 'L' : 'M'}${x(c.games).toFixed(1)} ${v.toFixed(1)}`;
    }
    if (d) svg.append(svgEl('path', { class: `series ${cls}`, d }));
  };
  const pOr = (v) => (v === null ? null : yP(v));
  path((c) => pOr(share(c, 'first', 'losses')), 's-first thin');
  path((c) => pOr(share(c, 'second', 'losses')), 's-second thin');
  path((c) => pOr(share(c, 'first', 'wins')), 's-first');
  path((c) => pOr(share(c, 'second', 'wins')), 's-second');
  path((c) => yS(Number(c.suboptimal) || 0), 's-sub');

  const r = checks.length > 80 ? 1.8 : checks.length > 30 ? 2.6 : 3.6;
  const pointsG = svgEl('g', { class: 'points' });
  for (const c of checks) {
    const pt = svgEl('g', { class: 'point' });
    const xx = x(c.games);
    const w1 = share(c, 'first', 'wins');
    const w2 = share(c, 'second', 'wins');
    if (w1 !== null) pt.append(svgEl('circle', { class: 'p-first', cx: xx, cy: yP(w1), r }));
    if (w2 !== null) pt.append(svgEl('circle', { class: 'p-second', cx: xx, cy: yP(w2), r }));
    const ys = yS(Number(c.suboptimal) || 0);
    pt.append(svgEl('rect', { class: 'p-sub', x: xx - r, y: ys - r, width: 2 * r, height: 2 * r }));
    const title = svgEl('title');
    title.textContent = `${c.games} games: ${c.suboptimal} not optimal; wins first ${fmtPct(w1 ?? NaN, 1)}, second ${fmtPct(w2 ?? NaN, 1)}${c.certified ? '; certified' : ''}`;
    pt.append(title);
    pointsG.append(pt);
  }
  svg.append(pointsG);

  const cert = checks.find((c) => c.certified);
  if (cert) {
    const xx = x(cert.games);
    const g = svgEl('g', { class: 'certified-mark' });
    g.append(svgEl('line', { x1: xx, x2: xx, y1: m.t, y2: H - m.b }));
    const label = 'certified';
    const lw = 62;
    const lx = Math.min(Math.max(xx - lw / 2, m.l), W - m.r - lw);
    g.append(svgEl('rect', { x: lx, y: m.t - 20, width: lw, height: 17, rx: 8.5 }));
    const t = svgEl('text', { x: lx + lw / 2, y: m.t - 7.5, 'text-anchor': 'middle' });
    t.textContent = label;
    g.append(t);
    svg.append(g);
  }

  const last = checks[checks.length - 1];
  svg.setAttribute('aria-label', `Training chart: ${checks.length} checks, last at ${last.games} games with ${last.suboptimal} positions not minimax-optimal${cert ? `, certified at ${cert.games} games` : ''}`);
}

// ---------- wiring ----------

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
    const i = Number(e.key);
    if (canPlay() && state.game.cells[i] === 0) {
      e.preventDefault();
      play(i);
    }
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

  const mini = $('agent-board');
  for (let i = 0; i < 9; i++) {
    const c = document.createElement('div');
    c.className = 'mini-cell';
    c.setAttribute('aria-hidden', 'true');
    mini.append(c);
    miniCells.push(c);
  }

  const stops = [];
  for (let v = -100; v <= 100; v += 10) stops.push(`${rgbCss(valueRgb(v))} ${(v + 100) / 2}%`);
  $('legend-gradient').style.background = `linear-gradient(to right, ${stops.join(', ')})`;

  const note = document.createElement('p');
  note.id = 'game-note';
  note.className = 'note';
  note.hidden = true;
  $('settings-note').after(note);
}

function wire() {
  cells.forEach((c, i) => {
    c.addEventListener('click', () => {
      state.focusCell = i;
      cells.forEach((o, k) => o.setAttribute('tabindex', k === i ? '0' : '-1'));
      if (state.mode === 'game') play(i);
    });
  });
  $('board').addEventListener('keydown', onBoardKey);
  document.addEventListener('keydown', onKey);
  $('new-game').addEventListener('click', newGame);
  $('play-again').addEventListener('click', newGame);
  $('values').addEventListener('change', renderAll);
  for (const id of ['opponent', 'first', 'learn']) $(id).addEventListener('change', renderControls);
  $('position-view-back').addEventListener('click', () => leavePositionView(true));
  $('train-form').addEventListener('submit', startTraining);
  $('train-stop').addEventListener('click', stopTraining);
  $('error').addEventListener('click', () => {
    $('error').hidden = true;
    state.errorSource = null;
  });
}

function init() {
  buildStatic();
  wire();
  renderAll();
  drawChart();
  if (typeof ResizeObserver !== 'undefined') {
    new ResizeObserver(() => {
      if (Math.round($('train-chart').clientWidth) !== chartWidth) scheduleChart();
    }).observe($('train-chart'));
  }
  renderTrain();
  loadSummary();
  loadEval();
  newGame();
  connectEvents();
}

init();
