// The page's side of the engine's worker (worker.js): one worker per tab, the calls to it as
// promises, the events it sends, and the table's one keeper among the tabs. Which tab keeps
// the table is the browser's to say, through a Web Lock held for the life of the tab: the
// engine's own file locks protect nothing here, since every tab has its own engine.

const LOCK = 'trisolo-table';

const worker = new Worker('worker.js');
const waiting = new Map();
let nextId = 1;
const listeners = { events: [], said: [], kept: [] };

worker.onmessage = (e) => {
  const m = e.data;
  if (m.id === undefined) {
    for (const hear of listeners[m.kind] || []) hear(m);
    return;
  }
  const call = waiting.get(m.id);
  waiting.delete(m.id);
  if (m.ok) call.resolve(m.result);
  else call.reject(new Error(m.error));
};

worker.onerror = (e) => {
  const error = new Error(`The page's engine failed: ${e.message || 'it could not start'}`);
  for (const call of waiting.values()) call.reject(error);
  waiting.clear();
};

// Asks the worker for `kind`, with the message's other fields.
export function ask(kind, fields = {}, transfer = []) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    worker.postMessage({ ...fields, kind, id }, transfer);
  });
}

// Calls `hear(message)` for each message of `kind` the worker sends unasked: `events` (the
// event stream's new text), `said` (what the engine said), `kept` (files now in IndexedDB).
export function hearing(kind, hear) {
  listeners[kind].push(hear);
}

// Whether this tab keeps the table: it holds the lock from now until it closes. Without Web
// Locks (a page that is not served from a secure origin) the tab cannot tell others apart and
// keeps it.
function tryLock() {
  return new Promise((resolve) => {
    navigator.locks.request(LOCK, { ifAvailable: true }, (lock) => {
      resolve(lock !== null);
      // Held while the tab lives.
      return lock ? new Promise(() => {}) : undefined;
    });
  });
}

async function takeLock() {
  if (!navigator.locks) return { keeper: true, locks: false };
  // Once more a moment later: a reload of the keeper's own tab may find the lock of the page
  // it replaces not yet let go.
  const keeper = await tryLock() || await new Promise((r) => setTimeout(r, 250)).then(tryLock);
  return { keeper, locks: true };
}

// Resolves once the engine has started: {keeper, locks, files}.
export const started = takeLock().then(async (held) => {
  const opened = await ask('open', { readOnly: !held.keeper });
  return { ...held, files: opened.files };
});
