// The training panel: Start, Stop, Resume (a stopped run goes on where it stopped) and the
// pace at its top; the run's status, the table kept
// from before a run from an empty table with the choice it leaves, the chart and the replay of
// one game of each check; what to try next after a run that was not certified; and the run's
// settings, each with what it means. The server judges every setting (api/train/check): the
// page sends what was typed and shows each mistake beside its field, all at once, as they are
// typed and again at Start, which sends nothing while one is left.

import { api, listen } from './api.js';
import { $, clearError, fmtSeconds, showError } from './common.js';
import { initChart, scheduleChart } from './chart.js';
import { endReplay, initReplay, replay } from './replay.js';

const state = {
  readOnly: false, running: false, starting: false, stopping: false, choosing: false,
  resumable: false, readOnlyWhy: '',
  seed: null, checks: [], done: null, live: true, before: null, beforeName: null,
};

let hooks = { loadSummary: () => {}, refreshTable: () => {} };

// The settings the server names, and the field that shows each one's mistake.
const FIELDS = {
  learner: 'train-learner', opponent: 'train-opponent', second: 'train-second',
  alfa: 'train-alfa', delta: 'train-delta', epsilon: 'train-epsilon', chunk: 'train-chunk',
  maxGames: 'train-max-games', seed: 'train-seed', pace: 'train-pace',
  fromEmpty: 'train-from-empty', untilCertified: 'train-until-certified',
};
// The element a field's mistake is written in, and the controls it marks.
const MARKED = { opponent: ['train-opponent-kind', 'train-opponent-p'] };

function renderTrain() {
  const t = state;
  const form = $('train-form');
  const busy = t.running || t.starting;
  for (const el of form.elements) {
    if (el.id === 'train-stop' || el.id === 'train-pace') continue;
    el.disabled = t.readOnly || (el.id === 'train-start' && busy);
  }
  // The pace may change while a run goes on.
  $('train-pace').disabled = t.readOnly;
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
  renderBefore();
  renderNext();
}

// What the end of a run says: "saved" only when its save wrote the file, and a run that
// played no game says why instead, and what would make one.
function doneText(d, seed) {
  const saved = d.saved ? ' · saved' : '';
  if (!(d.games > 0)) {
    if (d.certified && d.best) {
      return `Already certified and at the best against random: nothing to learn${saved}. Tick From an empty table to watch it learn from nothing, or untick Stop at the best to train on.`;
    }
    return `Stopped before its first game${saved}`;
  }
  const how = d.certified && d.best ? 'Certified and at the best against random'
    : d.stopped ? 'Stopped' : d.certified ? 'Certified, short of the best against random,' : 'Not certified';
  const more = d.resumable && state.resumable ? ' · Resume goes on with the same games' : '';
  return `${how} after ${d.games} games, ${fmtSeconds(d.seconds)}${seed}${d.saved ? ' · saved' : ' · not saved'}${more}`;
}

// The table kept from before a run from an empty table, until the person chooses.
function renderBefore() {
  const t = state;
  const box = $('train-before');
  box.hidden = !t.before || t.readOnly;
  $('train-before-name').textContent = t.beforeName || 'FILE.before';
  if (box.hidden) return;
  const text = t.running
    ? `The table as it was is kept as ${t.before} while this run learns from an empty table.`
    : `The table as it was before the run from an empty table is kept as ${t.before}: keep the new table, which removes the copy, or go back to the kept one.`;
  if ($('train-before-text').textContent !== text) $('train-before-text').textContent = text;
  $('train-restore').textContent = `Go back to ${t.before}`;
  for (const id of ['train-keep', 'train-restore']) $(id).disabled = t.running || t.starting || t.choosing;
}

function renderNext() {
  const steps = (state.done && !state.running && Array.isArray(state.done.nextSteps)) ? state.done.nextSteps : [];
  $('train-next').hidden = steps.length === 0;
  const list = $('train-next-list');
  if (list.dataset.steps === steps.join('\n')) return;
  list.dataset.steps = steps.join('\n');
  list.replaceChildren(...steps.map((s) => {
    const li = document.createElement('li');
    li.textContent = s;
    return li;
  }));
}

// ---------- the settings ----------

// What a person typed, as JSON: a number when it reads as a decimal number, else the text
// itself, which the server refuses in the field's own words.
function typed(id) {
  const text = $(id).value.trim();
  if (/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(text)) {
    const n = Number(text);
    if (Number.isFinite(n)) return n;
  }
  return text;
}

function opponentWord() {
  const kind = $('train-opponent-kind');
  const option = kind.selectedOptions[0];
  return option && option.dataset.p !== undefined ? `${kind.value}:${$('train-opponent-p').value.trim()}` : kind.value;
}

function runBody() {
  const body = {
    learner: $('train-learner').value,
    opponent: opponentWord(),
    second: typed('train-second'),
    alfa: typed('train-alfa'),
    delta: typed('train-delta'),
    epsilon: typed('train-epsilon'),
    chunk: typed('train-chunk'),
    maxGames: typed('train-max-games'),
    untilCertified: $('train-until-certified').checked,
    fromEmpty: $('train-from-empty').checked,
    pace: Number($('train-pace').value),
  };
  if ($('train-seed').value.trim() !== '') body.seed = typed('train-seed');
  return body;
}

// Shows each field's mistake beside it, and clears the others'.
function showMistakes(mistakes) {
  for (const [name, id] of Object.entries(FIELDS)) {
    const words = mistakes[name];
    const error = $(`${id}-error`);
    if (error) {
      error.textContent = words || '';
      error.hidden = !words;
    }
    for (const marked of MARKED[name] || [id]) {
      if (words) $(marked).setAttribute('aria-invalid', 'true');
      else $(marked).removeAttribute('aria-invalid');
    }
  }
  return Object.keys(mistakes);
}

function focusField(name) {
  const ids = MARKED[name] || [FIELDS[name]];
  const shown = ids.map((id) => $(id)).filter((el) => el && el.offsetParent !== null);
  if (shown.length) shown[shown.length - 1].focus();
}

let checkSeq = 0;

// Asks the server what it would refuse in the settings as they stand; the mistakes of the
// latest ask only.
async function checkSettings() {
  const seq = ++checkSeq;
  const r = await api('POST', 'api/train/check', runBody());
  if (seq !== checkSeq) return null;
  return r.mistakes || {};
}

let typingTimer = null;

function settingsChanged() {
  clearTimeout(typingTimer);
  typingTimer = setTimeout(async () => {
    try {
      const mistakes = await checkSettings();
      if (mistakes && showMistakes(mistakes).length === 0) clearError('train');
    } catch {
      // The next change, or Start, asks again.
    }
  }, 200);
}

function opponentChanged() {
  const option = $('train-opponent-kind').selectedOptions[0];
  const takesP = option && option.dataset.p !== undefined;
  $('train-opponent-p').closest('.p-field').hidden = !takesP;
  if (takesP) $('train-opponent-p').value = option.dataset.p;
  for (const li of document.querySelectorAll('#train-opponent-about li')) {
    li.classList.toggle('current', li.dataset.kind === $('train-opponent-kind').value);
  }
}

// ---------- the run ----------

async function startTraining(ev) {
  ev.preventDefault();
  const t = state;
  if (t.running || t.starting) return;
  t.starting = true;
  renderTrain();
  try {
    const mistakes = await checkSettings();
    if (mistakes === null) return;
    const wrong = showMistakes(mistakes);
    if (wrong.length) {
      showError(wrong.map((name) => mistakes[name]).join('; '), 'train');
      focusField(Object.keys(FIELDS).find((name) => mistakes[name]));
      return;
    }
    const r = await api('POST', 'api/train', runBody());
    clearError('train');
    t.running = true;
    t.stopping = false;
    if (r.seed !== undefined) t.seed = r.seed;
    if ($('train-from-empty').checked) hooks.refreshTable();
  } catch (e) {
    if (e.mistakes) showMistakes(e.mistakes);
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
    await api('POST', 'api/train/resume', { pace: Number($('train-pace').value) });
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

async function paceChanged() {
  if (!state.running) return;
  try {
    await api('POST', 'api/train/pace', { pace: Number($('train-pace').value) });
  } catch (e) {
    showError(e.message, 'train');
  }
}

// Keeps the new table (path 'keep') or goes back to the one kept beside the file ('restore').
async function choose(path) {
  state.choosing = true;
  renderTrain();
  try {
    await api('POST', `api/table/${path}`, {});
    clearError('train');
    state.before = null;
    hooks.refreshTable();
  } catch (e) {
    showError(e.message, 'train');
  } finally {
    state.choosing = false;
    hooks.loadSummary();
    renderTrain();
  }
}

function connectEvents() {
  listen('api/train/events', {
    reset(d) {
      state.checks = [];
      state.done = null;
      state.seed = (d && d.seed) ?? null;
      endReplay(false);
      scheduleChart();
      // A replay also starts with a reset, and the run it replays may be over: ask which.
      hooks.loadSummary();
      renderTrain();
    },
    check(d) {
      if (!d) return;
      const before = state.checks[state.checks.length - 1];
      state.checks.push(d);
      if (d.game) replay(d.game, d, before ? 1000 * (d.seconds - before.seconds) : NaN);
      scheduleChart();
      renderTrain();
    },
    done(d) {
      state.done = d || {};
      state.running = false;
      state.stopping = false;
      endReplay(true);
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

// Whether the file takes training, whether a run is going on, and the table kept from before
// a run from empty, from the server's summary.
export function applySummary(s) {
  state.readOnly = !!s.readOnly;
  state.before = s.before ?? null;
  state.beforeName = s.beforeName ?? null;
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
  $('train-pace').addEventListener('change', paceChanged);
  $('train-keep').addEventListener('click', () => choose('keep'));
  $('train-restore').addEventListener('click', () => choose('restore'));
  $('train-opponent-kind').addEventListener('change', opponentChanged);
  $('train-form').addEventListener('input', settingsChanged);
  $('train-form').addEventListener('change', settingsChanged);
  opponentChanged();
  $('train-resume').addEventListener('click', resumeTraining);
  initChart(() => state.checks);
  initReplay();
  renderTrain();
  connectEvents();
}
