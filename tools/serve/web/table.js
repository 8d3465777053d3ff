// The table panel and the header: the file, its records and the verdict badge, the table's
// counts, its exact shares against the random player beside the best unbeatable player's, and
// its blunders, positions that are not minimax-optimal and positions that give wins away, each
// opening its position on the board.

import { api } from './api.js';
import { $, clearError, fmtPct, showError, span } from './common.js';
import { markOpener, openedBoard, openPosition, pictureNodes } from './board.js';

const state = { summary: null, evaluation: null };

let hooks = { onSummary: () => {} };

export function summary() {
  return state.summary;
}

export async function loadSummary() {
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
  hooks.onSummary(s);
}

let evalInFlight = null;
let evalAgain = false;

// Refreshes coalesce: a second call while one is on the way asks for one more, not for many.
export async function loadEval() {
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

export function refreshTable() {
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
  $('away-count').textContent = String(Array.isArray(e.givingAway) ? e.givingAway.length : '–');

  const shares = e.shares || {};
  const best = e.best || {};
  renderShare('first', 'Moving first', shares.first);
  renderShare('second', 'Moving second', shares.second);
  renderBest('first', shares.first, best.first);
  renderBest('second', shares.second, best.second);

  renderList('blunders', e.blunders || [], 'blunder');
  renderList('suboptimal', e.suboptimal || [], 'suboptimal');
  renderList('away', e.givingAway || [], 'away');
}

// "Best unbeatable 91.64 % wins: 3 positions give wins away", as eval says it.
function renderBest(seat, s, b) {
  const el = $(`shares-${seat}-best`);
  if (!s || !b) {
    el.textContent = '';
    return;
  }
  const n = Number(b.givingAway) || 0;
  el.textContent = `${fmtPct(Number(s.wins))} wins, best unbeatable ${fmtPct(Number(b.wins))}: `
    + `${n} ${n === 1 ? 'position gives' : 'positions give'} wins away`;
  el.dataset.state = n === 0 ? 'best' : '';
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

// The small board of a list item: the marks, and the agent's move there outlined in orange
// (the key under the lists says so).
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
  const countEl = $({ blunders: 'blunders-count', suboptimal: 'suboptimal-list-count', away: 'away-list-count' }[id]);
  countEl.textContent = `(${items.length})`;
  const openBoard = openedBoard(kind);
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
    if (kind === 'away') {
      meta.append(` (${item.outcome}) · wins ${fmtPct(Number(item.wins))}`);
      if (Array.isArray(item.best) && item.best.length) {
        meta.append(` · best ${item.best.join(', ')}: ${fmtPct(Number(item.bestWins))}`);
      }
    }
    if (kind === 'blunder') {
      if (item.trained === false) meta.append(span('tag', 'untrained'));
      if (item.perfectLeadsThere) meta.append(span('tag', 'on a perfect line'));
    }
    body.append(meta);
    if (g) b.append(g);
    b.append(body);
    const info = { kind, board: item.board, move: item.move, best: item.best, picture: item.picture, wins: item.wins, bestWins: item.bestWins };
    b.addEventListener('click', () => openPosition(b, info));
    if (openBoard !== null && String(openBoard) === String(item.board)) markOpener(b);
    li.append(b);
    list.append(li);
  }
}

// onSummary(summary): each new summary of the server, for the parts it concerns.
export function initTable(given) {
  hooks = { ...hooks, ...given };
}
