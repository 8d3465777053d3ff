// What every part of the page uses: finding and making elements, the formats of numbers, the
// value colours, the page's error line, and the reading of a training run's events.

export const $ = (id) => document.getElementById(id);
const SVG_NS = 'http://www.w3.org/2000/svg';

export function svgEl(name, attrs = {}) {
  const el = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

export function span(cls, text) {
  const el = document.createElement('span');
  el.className = cls;
  if (text !== undefined) el.textContent = text;
  return el;
}

// ---------- numbers ----------

// A record's value that no update has moved from 0 is one the agent has not learned; the
// table's count of learned records follows the same rule.
export function learned(v) {
  return v !== null && v !== undefined && Number.isFinite(v) && v !== 0;
}

export function fmtValue(v) {
  if (!learned(v)) return '–';
  if (Math.abs(v) >= 1000) return String(Math.round(v));
  const s = v.toPrecision(3);
  return s.includes('e') ? String(Number(s)) : s;
}

// A number as the program prints one, a stream's default of six significant digits
// ("0.3", "-16", "42.4576", "1e-05"): the page's lessons read as its update lines.
export function fmtG(v) {
  if (!Number.isFinite(v)) return Number.isNaN(v) ? 'nan' : v > 0 ? 'inf' : '-inf';
  if (v === 0) return Object.is(v, -0) ? '-0' : '0';
  const strip = (m) => (m.includes('.') ? m.replace(/\.?0+$/, '') : m);
  const [mantissa, power] = v.toExponential(5).split('e');
  const exp = Number(power);
  if (exp < -4 || exp >= 6) return `${strip(mantissa)}e${exp < 0 ? '-' : '+'}${String(Math.abs(exp)).padStart(2, '0')}`;
  return strip(v.toFixed(5 - exp));
}

export function fmtPct(p, digits = 2) {
  return Number.isFinite(p) ? `${p.toFixed(digits)} %` : '–';
}

export function fmtGames(n) {
  if (n >= 1e6) return `${+(n / 1e6).toFixed(2)}M`;
  if (n >= 1e3) return `${+(n / 1e3).toFixed(1)}k`;
  return String(n);
}

export function fmtSeconds(s) {
  return Number.isFinite(s) ? `${s < 10 ? s.toFixed(2) : s.toFixed(1)} s` : '? s';
}

// ---------- value colours ----------

const NEUTRAL = [245, 247, 250];
const GOOD = [31, 111, 181];
const BAD = [200, 89, 10];

// A gentle curve, so a value of 10 already tints its cell and the eye finds the sign at once.
export function valueRgb(v) {
  if (!learned(v)) return NEUTRAL;
  const t = Math.min(1, Math.abs(v) / 100) ** 0.7;
  const end = v >= 0 ? GOOD : BAD;
  return NEUTRAL.map((c, i) => Math.round(c + (end[i] - c) * t));
}

export function rgbCss(rgb) {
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
export function needsLightText(rgb) {
  const l = luminance(rgb);
  return (1.05) / (l + 0.05) > (l + 0.05) / (0.012 + 0.05);
}

// ---------- the error line ----------

let errorSource = null;

function localError(source) {
  return source === 'train' ? $('train-error') : source === 'table' ? $('table-error') : null;
}

// Every error goes to the page's line; the panel it concerns repeats it where the person is looking.
export function showError(message, source) {
  const el = $('error');
  el.textContent = message;
  el.hidden = false;
  errorSource = source;
  const local = localError(source);
  if (local) {
    local.textContent = message;
    local.hidden = false;
  }
}

export function clearError(source) {
  if (errorSource === source) {
    $('error').hidden = true;
    $('error').textContent = '';
    errorSource = null;
  }
  const local = localError(source);
  if (local) {
    local.hidden = true;
    local.textContent = '';
  }
}

export function dismissError() {
  $('error').hidden = true;
  errorSource = null;
}

// ---------- a training run's events ----------

// Calls handlers[name](data) for each server-sent event whole in `text`, the stream so far;
// gives back what is left of an event not yet whole.
export function readEvents(text, handlers) {
  let rest = text;
  for (let end = rest.indexOf('\n\n'); end >= 0; end = rest.indexOf('\n\n')) {
    const block = rest.slice(0, end);
    rest = rest.slice(end + 2);
    let name = 'message';
    const data = [];
    for (const line of block.split('\n')) {
      if (line.startsWith('event:')) name = line.slice(6).trim();
      else if (line.startsWith('data:')) data.push(line.slice(5).replace(/^ /, ''));
    }
    const handler = handlers[name];
    if (!handler || data.length === 0) continue;
    let parsed = null;
    try { parsed = JSON.parse(data.join('\n')); } catch { parsed = null; }
    handler(parsed);
  }
  return rest;
}
