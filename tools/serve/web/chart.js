// The training chart: at each check of a run, how many positions the agent plays
// worse than minimax (left axis), and its exact wins and losses against the random player from
// each seat (right axis), drawn by the page itself at its own pixel width.

import { $, fmtGames, fmtPct, svgEl } from './common.js';

let checksOf = () => [];
let queued = false;
let drawnWidth = 0;

function niceStep(raw) {
  if (!(raw > 0)) return 1;
  const pow = 10 ** Math.floor(Math.log10(raw));
  const f = raw / pow;
  const nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 2.5 ? 2.5 : f <= 5 ? 5 : 10;
  return nice * pow;
}

export function drawChart() {
  const svg = $('train-chart');
  // Drawn at its own pixel width, so the labels keep their size from a phone to a desktop.
  const W = Math.round(Math.min(1000, Math.max(300, svg.clientWidth || 640)));
  const H = W < 500 ? 250 : 300;
  svg.setAttribute('viewBox', `0 0 ${W} ${H}`);
  drawnWidth = W;
  const m = { l: 40, r: 44, t: 26, b: 38 };
  const pw = W - m.l - m.r;
  const ph = H - m.t - m.b;
  const checks = checksOf();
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
