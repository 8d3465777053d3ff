// The training panel: the form, Start and Stop, the run's status, and the stream of its
// events, which grows the chart.

import { api, listen } from './api.js';
import { $, clearError, fmtSeconds, showError } from './common.js';
import { initChart, scheduleChart } from './chart.js';

const state = { readOnly: false, running: false, starting: false, stopping: false, seed: null, checks: [], done: null, live: true };

let hooks = { loadSummary: () => {}, refreshTable: () => {} };

function renderTrain() {
  const t = state;
  const form = $('train-form');
  for (const el of form.elements) {
    if (el.id === 'train-stop') continue;
    el.disabled = t.readOnly || (el.id === 'train-start' && (t.running || t.starting));
  }
  $('train-stop').disabled = t.readOnly || !t.running || t.stopping;

  const status = $('train-status');
  let text;
  let kind = '';
  const last = t.checks[t.checks.length - 1];
  const seed = t.seed !== null && t.seed !== undefined ? ` (seed ${t.seed})` : '';
  if (t.readOnly) {
    text = 'Training is off: the file is open read-only.';
  } else if (t.starting) {
    text = 'Starting…';
  } else if (t.running) {
    kind = 'running';
    text = t.stopping ? 'Stopping…' : last
      ? `Running${seed}: ${last.games} games, ${fmtSeconds(last.seconds)} · first ${last.first}, second ${last.second} · ${last.suboptimal} not optimal`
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
    if (d.certified) return `Already certified: nothing to learn${saved}`;
    return `Stopped before its first game${saved}`;
  }
  const how = d.certified ? 'Certified' : d.stopped ? 'Stopped' : 'Not certified';
  return `${how} after ${d.games} games, ${fmtSeconds(d.seconds)}${seed}${d.saved ? ' · saved' : ' · not saved'}`;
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
  const t = state;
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
      renderTrain();
      hooks.refreshTable();
    },
  }, (live) => {
    state.live = live;
    renderTrain();
  });
}

// Whether the file takes training and whether a run is going on, from the server's summary.
export function applySummary(s) {
  state.readOnly = !!s.readOnly;
  if (s.training && typeof s.training.running === 'boolean') {
    state.running = s.training.running;
    if (!state.running) state.stopping = false;
  }
  renderTrain();
}

// loadSummary(): asks the server for its summary again; refreshTable(): the table changed.
export function initTraining(given) {
  hooks = { ...hooks, ...given };
  $('train-form').addEventListener('submit', startTraining);
  $('train-stop').addEventListener('click', stopTraining);
  initChart(() => state.checks);
  renderTrain();
  connectEvents();
}
