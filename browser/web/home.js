// The table's own panel, which only the page without a server has: where the table lives (this
// browser's storage, which the browser may clear), Download (the program's data file, the bytes
// train writes), Upload (a data file read with the program's reader, said as check says it,
// and taken only on the person's yes) and Reset (after an offer to download first). A tab that
// does not keep the table (another tab does) reads it, and says so.

import { ask, hearing, started } from './worker-link.js';

const FILE = 'agents.dat';
const CERTIFIED = `${FILE}.certified`;
// Larger than any table: 3^9 records of nine moves are 57 bytes each, about 1.1 MB.
const MOST_BYTES = 4 * 1024 * 1024;

const $ = (id) => document.getElementById(id);

function el(tag, attrs = {}, text = undefined) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function build() {
  const link = el('link', { rel: 'stylesheet', href: 'home.css' });
  document.head.append(link);
  const card = el('section', { id: 'home', class: 'card home-panel', 'aria-labelledby': 'home-title' });
  const head = el('div', { class: 'home-head' });
  head.append(el('h2', { id: 'home-title' }, 'Your table'), el('span', { id: 'home-kept', class: 'home-kept' }));
  const buttons = el('div', { class: 'home-buttons' });
  buttons.append(
    el('button', { id: 'home-download', type: 'button', class: 'btn btn-primary' }, `Download ${FILE}`),
    el('label', { id: 'home-upload', class: 'btn', for: 'home-file' }, 'Upload a table…'),
    el('input', { id: 'home-file', type: 'file', class: 'sr-only', accept: '.dat,application/octet-stream' }),
    el('button', { id: 'home-reset', type: 'button', class: 'btn' }, 'Reset…'),
    el('button', { id: 'home-certified', type: 'button', class: 'btn', hidden: '' }, 'Download the certified copy'),
  );
  const confirm = el('div', { id: 'home-confirm', class: 'home-confirm', role: 'alertdialog', 'aria-labelledby': 'home-question', hidden: '' });
  const answers = el('div', { class: 'home-buttons' });
  answers.append(
    el('button', { id: 'home-yes', type: 'button', class: 'btn btn-primary' }),
    el('button', { id: 'home-download-first', type: 'button', class: 'btn', hidden: '' }, `Download ${FILE} first`),
    el('button', { id: 'home-no', type: 'button', class: 'btn' }, 'Cancel'),
  );
  confirm.append(el('p', { id: 'home-question', class: 'home-question' }), el('pre', { id: 'home-check', class: 'home-check', hidden: '' }), answers);
  card.append(head,
    el('p', { id: 'home-where', class: 'home-text' }),
    el('p', { id: 'home-persist', class: 'home-text' }),
    buttons, confirm,
    el('p', { id: 'home-note', class: 'home-text home-note', role: 'status', 'aria-live': 'polite' }));
  const panels = document.querySelector('.panels');
  panels.prepend(card);
}

function note(text) {
  $('home-note').textContent = text;
}

async function summary() {
  const answer = await ask('request', { method: 'GET', path: '/api/summary', body: '' });
  return JSON.parse(answer.body);
}

function save(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = el('a', { href: url, download: name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

async function download() {
  const { bytes } = await ask('table');
  save(bytes, FILE);
  note(`Downloaded ${FILE}: ${bytes.length} bytes, the data file the program and its tools read.`);
}

async function downloadCertified() {
  const { bytes } = await ask('file', { name: CERTIFIED });
  if (bytes) save(bytes, CERTIFIED);
}

// Asks the person; `yes` runs on their yes.
let onYes = null;
function askPerson(question, yesText, yes, { check = '', offerDownload = false } = {}) {
  $('home-question').textContent = question;
  $('home-check').textContent = check;
  $('home-check').hidden = !check;
  $('home-yes').textContent = yesText;
  $('home-download-first').hidden = !offerDownload;
  $('home-confirm').hidden = false;
  onYes = yes;
  $('home-yes').focus();
}

function closeQuestion() {
  $('home-confirm').hidden = true;
  onYes = null;
}

// The tab loads its engine again from what this browser keeps.
async function reloadFromStore() {
  await ask('kept');
  location.reload();
}

async function refusedWhileTraining() {
  const s = await summary();
  if (!s.training.running) return false;
  note('A training run is going on: stop it first.');
  return true;
}

async function upload(file) {
  closeQuestion();
  if (file.size > MOST_BYTES) {
    note(`${file.name} is larger than any table (${MOST_BYTES / 1024 / 1024} MiB): it is not a data file of the program.`);
    return;
  }
  const bytes = await file.arrayBuffer();
  const read = await ask('read', { name: file.name, bytes }, [bytes]);
  const s = await summary();
  const now = `the table kept in this browser (${s.records} records)`;
  const question = read.clean
    ? `Replace ${now} with the ${read.records} records of ${read.name}?`
    : `${read.name} is damaged at byte ${read.offset} (${read.reason}). The program would use the ${read.records} records before it. Replace ${now} with them?`;
  askPerson(question, 'Replace', async () => {
    if (await refusedWhileTraining()) return;
    await ask('replace');
    await reloadFromStore();
  }, { check: read.check, offerDownload: true });
}

async function reset() {
  if (await refusedWhileTraining()) return;
  const s = await summary();
  askPerson(`Reset forgets the table kept in this browser (${s.records} records) and starts from an empty one. Download it first to keep a copy.`,
    'Reset', async () => {
      if (await refusedWhileTraining()) return;
      await ask('reset');
      await reloadFromStore();
    }, { offerDownload: true });
}

function keptAt(at) {
  $('home-kept').textContent = `saved ${new Date(at).toLocaleTimeString()}`;
}

async function describe(state) {
  const where = `It lives in this browser, on this device: in this site's storage (IndexedDB of ${location.origin}), `
    + 'saved after every check of a training run and every game that learns. Another browser, a private window '
    + 'or another address of the page starts from an empty table.';
  if (!state.keeper) {
    $('home-where').textContent = 'Another tab of this page keeps the table in this browser: this tab shows it as it was '
      + 'saved when the tab opened, and neither trains nor saves. Close the other tab and reload this one to train here.';
    for (const id of ['home-reset', 'home-file']) $(id).disabled = true;
    $('home-upload').setAttribute('aria-disabled', 'true');
    $('home-upload').classList.add('disabled');
  } else {
    $('home-where').textContent = where;
  }
  let persisted = false;
  if (state.keeper && navigator.storage && navigator.storage.persist) {
    try { persisted = await navigator.storage.persisted() || await navigator.storage.persist(); } catch { persisted = false; }
  }
  $('home-persist').textContent = persisted
    ? 'The browser has agreed to keep it until you clear this site\'s data.'
    : 'The browser may clear it to make room, or with this site\'s data: download it to keep a copy.';
  $('home-persist').dataset.persisted = String(persisted);
  if (!state.locks) note('This browser cannot tell its tabs apart at this address (no Web Locks): keep the page open in one tab only.');
  $('home-certified').hidden = !state.files.includes(CERTIFIED);
}

export function initHome() {
  build();
  $('home-download').addEventListener('click', () => download().catch((e) => note(e.message)));
  $('home-certified').addEventListener('click', () => downloadCertified().catch((e) => note(e.message)));
  $('home-reset').addEventListener('click', () => reset().catch((e) => note(e.message)));
  $('home-file').addEventListener('change', (e) => {
    const [file] = e.target.files;
    e.target.value = '';
    if (file) upload(file).catch((err) => note(err.message));
  });
  $('home-yes').addEventListener('click', () => {
    const yes = onYes;
    closeQuestion();
    if (yes) yes().catch((e) => note(e.message));
  });
  $('home-download-first').addEventListener('click', () => download().catch((e) => note(e.message)));
  $('home-no').addEventListener('click', () => { closeQuestion(); note('Nothing was changed.'); });
  hearing('kept', (m) => {
    keptAt(m.at);
    if (m.names.includes(CERTIFIED)) $('home-certified').hidden = false;
  });
  hearing('said', (m) => note(m.text.trim().split('\n').map((l) => l.replace(/^trisolo-tools [a-z]+: /, '')).join(' ')));
  started.then(describe, (e) => note(`The page's engine could not start: ${e.message}`));
}
