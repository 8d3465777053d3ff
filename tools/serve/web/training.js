// The training panel: the form, checked here before anything is sent, so a typo is a line
// beside the form and not a refused request; Start, Stop and Resume (a stopped run goes on
// where it stopped); the run's status; and the stream of its events, which grows the chart.

import { api, listen } from './api.js';
import { $, clearError, fmtSeconds, showError } from './common.js';
import { initChart, scheduleChart } from './chart.js';

const state = { readOnly: false, running: false, starting: false, stopping: false, resumable: false, seed: null, checks: [], done: null, live: true };

let hooks = { loadSummary: () => {}, refreshTable: () => {} };

// The server's bounds on a run, so that a person's typo is caught before it is sent; the server
// holds them too, and its own word is shown should the two ever differ.
const MOST_GAMES = 999999999;
const MOST_CHECKS = 10000;
const MOST_SEED = 4294967295;
const MOST_FLOAT = 3.4028234663852886e38;

function renderTrain() {
  const t = state;
  const form = $('train-form');
  for (const el of form.elements) {
    if (el.id === 'train-stop') continue;
    el.disabled = t.readOnly || (el.id === 'train-start' && (t.running || t.starting));
  }
  $('train-stop').disabled = t.readOnly || !t.running || t.stopping;
  $('train-resume').hidden = !t.resumable || t.running;
  $('train-resume').disabled = t.readOnly || t.running || t.starting;

  const status = $('train-status');
  let text;
  let kind = '';
  const last = t.checks[t.checks.length - 1];
  const seed = t.seed !== null && t.seed !== undefined ? ` (seed ${t.seed})` : '';
  if (t.readOnly) {
    text = t.readOnlyWhy ? `Training is off: ${t.readOnlyWhy}.` : 'Training is off: the file is open read-only.';
  } else if (t.starting) {
    text = 'Starting…';
  } else if (t.running) {
    kind = 'running';
    text = t.stopping ? 'Stopping…' : last
      ? `Running${seed}: ${last.games} games, ${fmtSeconds(last.seconds)} · first ${last.first}, second ${last.second} · ${last.suboptimal} not optimal · ${last.givingAway ?? '?'} giving wins away`
      : `Running${seed}…`;
  } else if (t.done) {
    text = doneText(t.done, seed);
    kind = t.done.certified ? 'certified' : '';
  } else if (last) {
    text = `Last run${seed}: ${last.games} games${last.certified ? ', certified' : ''}`;
  } else {
    text = 'No training run yet.';
  }
  if (!t.live && !t.readOnly) text += ' · live updates lost, reconnecting…';
  if (status.textContent !== text) status.textContent = text;
  status.dataset.state = kind;
}

// What the end of a run says: "saved" only when its save wrote the file, and a run that
// played no game says why instead.
function doneText(d, seed) {
  const saved = d.saved ? ' · saved' : '';
  if (!(d.games > 0)) {
    if (d.certified && d.best) return `Already certified and at the best against random: nothing to learn${saved}`;
    return `Stopped before its first game${saved}`;
  }
  const how = d.certified && d.best ? 'Certified and at the best against random'
    : d.stopped ? 'Stopped' : d.certified ? 'Certified, short of the best against random,' : 'Not certified';
  const more = d.resumable && state.resumable ? ' · Resume goes on with the same games' : '';
  return `${how} after ${d.games} games, ${fmtSeconds(d.seconds)}${seed}${d.saved ? ' · saved' : ' · not saved'}${more}`;
}

// A field the person got wrong: its message, and the field to go back to.
class FieldError extends Error {
  constructor(field, message) {
    super(message);
    this.field = field;
  }
}

// The form's values as the server takes them, or a FieldError in the server's own words.
function readTrainOptions() {
  const raw = (id) => $(id).value.trim();
  const decimal = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;
  const real = (id, name, low, high) => {
    const v = raw(id);
    const n = Number(v);
    const range = low === undefined ? 'a finite number' : `a number from ${low} to ${high}`;
    // A number input holding text that is not a number reports an empty value but a bad state.
    const ok = !$(id).validity.badInput && decimal.test(v) && Math.abs(n) <= MOST_FLOAT
      && (low === undefined || (n >= low && n <= high));
    if (!ok) throw new FieldError(id, `${name} wants ${range}.`);
    return n;
  };
  // A share of games, in the server's words for one.
  const share = (id, name) => {
    try {
      return real(id, name, 0, 1);
    } catch (e) {
      throw new FieldError(id, `${name} wants a share from 0 to 1.`);
    }
  };
  const whole = (id, name, low, high) => {
    const v = raw(id);
    const n = Number(v);
    if ($(id).validity.badInput || !decimal.test(v) || !Number.isInteger(n) || n < low || n > high) {
      throw new FieldError(id, `${name} wants a whole number from ${low} to ${high}.`);
    }
    return n;
  };
  const opponent = raw('train-opponent');
  const withP = /^(?:sparring|noisy):(.*)$/.exec(opponent);
  const p = withP ? Number(withP[1]) : NaN;
  if (!(opponent === 'minimax' || opponent === 'random'
        || (withP && decimal.test(withP[1]) && p >= 0 && p <= 1))) {
    throw new FieldError('train-opponent', 'Opponent wants sparring:P, noisy:P, minimax or random, with P from 0 to 1.');
  }
  const body = {
    learner: $('train-learner').value,
    opponent,
    alfa: real('train-alfa', 'Alfa', 0, 1),
    delta: real('train-delta', 'Delta', 0, 1),
    epsilon: real('train-epsilon', 'Epsilon'),
    second: share('train-second', 'Second'),
    chunk: whole('train-chunk', 'Chunk', 1, MOST_GAMES),
    maxGames: whole('train-max-games', 'Max games', 1, MOST_GAMES),
  };
  if (Math.ceil(body.maxGames / body.chunk) > MOST_CHECKS) {
    throw new FieldError('train-chunk', `A run checks at most ${MOST_CHECKS} times: raise Chunk to ${Math.ceil(body.maxGames / MOST_CHECKS)} or more, or lower Max games.`);
  }
  if (raw('train-seed') !== '' || $('train-seed').validity.badInput) {
    body.seed = whole('train-seed', 'Seed', 0, MOST_SEED);
  }
  return body;
}

function markInvalid(id) {
  for (const el of $('train-form').elements) {
    if (el.id === id) el.setAttribute('aria-invalid', 'true');
    else el.removeAttribute('aria-invalid');
  }
}

async function startTraining(ev) {
  ev.preventDefault();
  const t = state;
  if (t.running || t.starting) return;
  let body;
  try {
    body = readTrainOptions();
  } catch (e) {
    if (!(e instanceof FieldError)) throw e;
    markInvalid(e.field);
    showError(e.message, 'train');
    $(e.field).focus();
    return;
  }
  markInvalid(null);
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
    if (e.status === 409 || e.status === 403) hooks.loadSummary();
  } finally {
    t.starting = false;
    renderTrain();
  }
}

async function stopTraining() {
  const t = state;
  t.stopping = true;
  renderTrain();
  try {
    const r = await api('POST', 'api/train/stop', {});
    clearError('train');
    if (!r.stopping) {
      t.stopping = false;
      hooks.loadSummary();
    }
  } catch (e) {
    t.stopping = false;
    showError(e.message, 'train');
  } finally {
    renderTrain();
  }
}

async function resumeTraining() {
  const t = state;
  if (t.running || t.starting || !t.resumable) return;
  t.starting = true;
  renderTrain();
  try {
    await api('POST', 'api/train/resume', {});
    clearError('train');
    t.running = true;
    t.stopping = false;
    t.resumable = false;
  } catch (e) {
    showError(e.message, 'train');
    hooks.loadSummary();
  } finally {
    t.starting = false;
    renderTrain();
  }
}

function connectEvents() {
  listen('api/train/events', {
    reset(d) {
      state.checks = [];
      state.done = null;
      state.seed = (d && d.seed) ?? null;
      scheduleChart();
      // A replay also starts with a reset, and the run it replays may be over: ask which.
      hooks.loadSummary();
      renderTrain();
    },
    check(d) {
      if (!d) return;
      state.checks.push(d);
      scheduleChart();
      renderTrain();
    },
    done(d) {
      state.done = d || {};
      state.running = false;
      state.stopping = false;
      state.resumable = !!(d && d.resumable);
      renderTrain();
      hooks.refreshTable();
    },
    // The stopped run goes on, and its checks with it.
    resume() {
      state.done = null;
      state.running = true;
      state.resumable = false;
      renderTrain();
    },
  }, (live) => {
    state.live = live;
    renderTrain();
  });
}

// Whether the file takes training and whether a run is going on, from the server's summary.
export function applySummary(s) {
  state.readOnly = !!s.readOnly;
  state.readOnlyWhy = s.readOnlyWhy || '';
  if (s.training && typeof s.training.running === 'boolean') {
    state.running = s.training.running;
    if (!state.running) state.stopping = false;
    state.resumable = !!s.training.resumable;
  }
  renderTrain();
}

// loadSummary(): asks the server for its summary again; refreshTable(): the table changed.
export function initTraining(given) {
  hooks = { ...hooks, ...given };
  $('train-form').addEventListener('submit', startTraining);
  $('train-stop').addEventListener('click', stopTraining);
  $('train-resume').addEventListener('click', resumeTraining);
  initChart(() => state.checks);
  renderTrain();
  connectEvents();
}
