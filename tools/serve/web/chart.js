// The training chart: at each check of a run, how many positions the agent plays
// worse than minimax (left axis), and its exact wins and losses against the random player from
// each seat (right axis), drawn by the page itself at its own pixel width, with a key of one
// entry per line drawn.

import { $, fmtGames, fmtPct, svgEl } from './common.js';

// Drawn in this order, the dashed losses under the wins and the count on top; the key lists
// them in the order of `order`.
const SERIES = [
  { id: 'losses-first', label: 'losses moving first', cls: 's-first thin', key: 'line-first dashed', order: 3, seat: 'first', share: 'losses' },
  { id: 'losses-second', label: 'losses moving second', cls: 's-second thin', key: 'line-second dashed', order: 4, seat: 'second', share: 'losses' },
  { id: 'wins-first', label: 'wins moving first', cls: 's-first', key: 'line-first', order: 1, seat: 'first', share: 'wins' },
  { id: 'wins-second', label: 'wins moving second', cls: 's-second', key: 'line-second', order: 2, seat: 'second', share: 'wins' },
  { id: 'suboptimal', label: 'not minimax-optimal (left axis)', cls: 's-sub', key: 'line-sub', order: 0 },
];

// Markers while each has room of its own; past that they would only blur the lines.
const MOST_MARKED = 24;
const MARKER_ROOM = 12;  // pixels between checks

let checksOf = () => [];
let queued = false;
let drawnWidth = 0;
let drawnKey = null;

function share(c, seat, kind) {
  const v = c.shares && c.shares[seat] ? Number(c.shares[seat][kind]) : NaN;
  return Number.isFinite(v) ? v : null;
}

function seriesValue(s, c) {
  return s.seat ? share(c, s.seat, s.share) : Number(c.suboptimal) || 0;
}

function niceStep(raw) {
  if (!(raw > 0)) return 1;
  const pow = 10 ** Math.floor(Math.log10(raw));
  const f = raw / pow;
  const nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 2.5 ? 2.5 : f <= 5 ? 5 : 10;
  return nice * pow;
}

// A step of whole games: a run of one check has an axis of 0 and 1, never 0.5.
function gameStep(raw) {
  const step = niceStep(raw);
  return step < 1 ? 1 : Number.isInteger(step) ? step : Math.ceil(step);
}

function drawKey(drawn) {
  const key = drawn.map((s) => s.id).join(',');
  const box = $('train-key');
  box.hidden = drawn.length === 0;
  if (key === drawnKey) return;
  drawnKey = key;
  box.replaceChildren(...[...drawn].sort((a, b) => a.order - b.order).map((s) => {
    const li = document.createElement('li');
    li.dataset.series = s.id;
    const swatch = document.createElement('i');
    swatch.className = `line ${s.key}`;
    li.append(swatch, s.label);
    return li;
  }));
}

export function drawChart() {
  const svg = $('train-chart');
  // Drawn at its own pixel width, so the labels keep their size from a phone to a desktop.
  const W = Math.round(Math.min(1000, Math.max(300, svg.clientWidth || 640)));
  const H = W < 500 ? 260 : 310;
  svg.setAttribute('viewBox', `0 0 ${W} ${H}`);
  drawnWidth = W;
  // The axis titles have the top row; the "certified" tag the row under it, so they never meet.
  const titleY = 12;
  const m = { l: 40, r: 44, t: 44, b: 38 };
  const pw = W - m.l - m.r;
  const ph = H - m.t - m.b;
  const checks = checksOf();
  svg.replaceChildren();

  const gridG = svgEl('g', { class: 'grid' });
  const axisG = svgEl('g', { class: 'axis' });
  svg.append(gridG, axisG);

  // The left axis ends just above the highest count, on a round number; its ticks are its own,
  // the grid lines the right axis's quarters.
  const subPeak = Math.max(1, ...checks.map((c) => Number(c.suboptimal) || 0));
  const subUnit = Math.max(1, niceStep(subPeak / 20));
  const subMax = (Math.floor(subPeak / subUnit) + 1) * subUnit;
  const subStep = Math.max(1, Math.ceil(niceStep(subMax / 5)));
  // The games axis ends at the last check.
  const gMax = Math.max(1, ...checks.map((c) => Number(c.games) || 0));
  const gStep = gameStep(gMax / (W < 500 ? 3 : 5));

  const x = (g) => m.l + (g / gMax) * pw;
  const yS = (s) => m.t + (1 - s / subMax) * ph;
  const yP = (p) => m.t + (1 - p / 100) * ph;
  const yOf = (s, v) => (s.seat ? yP(v) : yS(v));

  const empty = checks.length === 0;
  for (let k = 0; k <= 4; k++) {
    const y = m.t + (k / 4) * ph;
    gridG.append(svgEl('line', { x1: m.l, x2: W - m.r, y1: y, y2: y }));
    if (empty) continue;
    const right = svgEl('text', { x: W - m.r + 8, y: y + 4, 'text-anchor': 'start' });
    right.textContent = `${100 - k * 25}%`;
    axisG.append(right);
  }
  for (let v = 0; !empty && v <= subMax; v += subStep) {
    const y = yS(v);
    axisG.append(svgEl('line', { class: 'tick', x1: m.l - 4, x2: m.l, y1: y, y2: y }));
    const left = svgEl('text', { class: 'left', x: m.l - 8, y: y + 4, 'text-anchor': 'end' });
    left.textContent = String(v);
    axisG.append(left);
  }
  for (let g = 0; !empty && g <= gMax; g += gStep) {
    const xx = x(g);
    gridG.append(svgEl('line', { x1: xx, x2: xx, y1: m.t, y2: H - m.b }));
    const t = svgEl('text', { x: xx, y: H - m.b + 16, 'text-anchor': 'middle' });
    t.textContent = fmtGames(g);
    axisG.append(t);
  }
  axisG.append(svgEl('line', { class: 'base', x1: m.l, x2: W - m.r, y1: H - m.b, y2: H - m.b }));
  const titles = [
    [2, titleY, 'start', 'not optimal'],
    [W - 2, titleY, 'end', 'vs random'],
    [m.l + pw / 2, H - 4, 'middle', 'games'],
  ];
  for (const [tx, ty, anchor, label] of titles) {
    const t = svgEl('text', { class: 'axis-title', x: tx, y: ty, 'text-anchor': anchor });
    t.textContent = label;
    svg.append(t);
  }

  if (empty) {
    drawKey([]);
    const t = svgEl('text', { class: 'empty', x: m.l + pw / 2, y: m.t + ph / 2, 'text-anchor': 'middle' });
    t.textContent = 'The chart grows at each check of a run';
    svg.append(t);
    svg.setAttribute('aria-label', 'Training chart: no checks yet');
    return;
  }

  const drawn = [];
  for (const s of SERIES) {
    let d = '';
    for (const c of checks) {
      const v = seriesValue(s, c);
      if (v === null) continue;
      d += `${d ? 'L' : 'M'}${x(c.games).toFixed(1)} ${yOf(s, v).toFixed(1)}`;
    }
    if (!d) continue;
    svg.append(svgEl('path', { class: `series ${s.cls}`, 'data-series': s.id, d }));
    drawn.push(s);
  }
  drawKey(drawn);

  // One .point per check: a column that shows the check's numbers on hover, and markers on
  // the lines while the checks are few.
  const room = checks.length > 1 ? pw / (checks.length - 1) : pw;
  const marked = checks.length <= MOST_MARKED && room >= MARKER_ROOM;
  const r = checks.length > 12 ? 2.8 : 3.6;
  const hitWidth = Math.max(1, Math.min(room, 24));
  const pointsG = svgEl('g', { class: 'points' });
  for (const c of checks) {
    const pt = svgEl('g', { class: 'point' });
    const xx = x(c.games);
    pt.append(svgEl('rect', { class: 'hit', x: xx - hitWidth / 2, y: m.t, width: hitWidth, height: ph }));
    if (marked) {
      for (const s of drawn) {
        if (s.share === 'losses') continue;
        const v = seriesValue(s, c);
        if (v === null) continue;
        const y = yOf(s, v);
        pt.append(s.seat
          ? svgEl('circle', { class: `marker p-${s.seat}`, cx: xx, cy: y, r })
          : svgEl('rect', { class: 'marker p-sub', x: xx - r, y: y - r, width: 2 * r, height: 2 * r }));
      }
    }
    const title = svgEl('title');
    const pct = (seat, kind) => fmtPct(share(c, seat, kind) ?? NaN, 1);
    title.textContent = `${c.games} games: ${c.suboptimal} not optimal; wins first ${pct('first', 'wins')}, second ${pct('second', 'wins')}; losses first ${pct('first', 'losses')}, second ${pct('second', 'losses')}${c.certified ? '; certified' : ''}`;
    pt.append(title);
    pointsG.append(pt);
  }
  svg.append(pointsG);

  const cert = checks.find((c) => c.certified);
  if (cert) {
    const xx = x(cert.games);
    const g = svgEl('g', { class: 'certified-mark' });
    g.append(svgEl('line', { x1: xx, x2: xx, y1: m.t, y2: H - m.b }));
    const lw = 62;
    const lx = Math.min(Math.max(xx - lw / 2, m.l), W - m.r - lw);
    g.append(svgEl('rect', { x: lx, y: m.t - 21, width: lw, height: 17, rx: 8.5 }));
    const t = svgEl('text', { x: lx + lw / 2, y: m.t - 8.5, 'text-anchor': 'middle' });
    t.textContent = 'certified';
    g.append(t);
    svg.append(g);
  }

  const last = checks[checks.length - 1];
  const pctLast = (seat) => fmtPct(share(last, seat, 'wins') ?? NaN, 1);
  svg.setAttribute('aria-label', `Training chart: ${checks.length} checks, last at ${last.games} games with ${last.suboptimal} positions not minimax-optimal, wins against random ${pctLast('first')} moving first and ${pctLast('second')} moving second${cert ? `, certified at ${cert.games} games` : ''}`);
}

// A replay on connect can bring hundreds of checks in one burst; drawing once per frame is enough.
export function scheduleChart() {
  if (queued) return;
  queued = true;
  requestAnimationFrame(() => {
    queued = false;
    drawChart();
  });
}

// checks(): the checks of the run on view, oldest first.
export function initChart(checks) {
  checksOf = checks;
  drawChart();
  if (typeof ResizeObserver !== 'undefined') {
    new ResizeObserver(() => {
      if (Math.round($('train-chart').clientWidth) !== drawnWidth) scheduleChart();
    }).observe($('train-chart'));
  }
}
