// The page's engine in a Web Worker of its own, so that the page never waits for it: it
// loads the engine (engine.js, engine.wasm: the C++ of serve's rooms), hands it the page's
// requests as bytes (browser/EngineApi.h), plays a training run in steps between them, and
// keeps the browser's files, the table among them, in IndexedDB after each request and step
// that wrote one. The page talks to it through worker-link.js.
//
// The browser gives a worker no way to see a message while it runs a step, so a step is a few
// thousand games: Stop and the person's moves wait for the step in progress, never for a chunk.
/* global createEngine */
importScripts('engine.js');

const DB = 'trisolo';
const STORE = 'files';
// Games a step plays at most: some tens of milliseconds.
const STEP_GAMES = 2000;

let engine = null;
let db = null;
let readOnly = true;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

// ---------- IndexedDB ----------

function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

function done(tx) {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error || new Error('the save was aborted'));
  });
}

async function openDb() {
  const r = indexedDB.open(DB, 1);
  r.onupgradeneeded = () => r.result.createObjectStore(STORE);
  return request(r);
}

async function readFiles() {
  const tx = db.transaction(STORE, 'readonly');
  const store = tx.objectStore(STORE);
  const [names, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
  return names.map((name, i) => [name, new Uint8Array(values[i].bytes)]);
}

// The files the engine wrote (bytes) or removed (null), kept in one transaction each time: a
// later version replaces an earlier one that is still waiting, so the latest table is what
// IndexedDB ends up with.
const pending = new Map();
let keeping = null;

function keep(files) {
  for (const [name, bytes] of files) pending.set(name, bytes);
  if (!keeping) keeping = keepPending();
  return keeping;
}

async function keepPending() {
  try {
    while (pending.size > 0) {
      const files = [...pending];
      pending.clear();
      const tx = db.transaction(STORE, 'readwrite');
      const at = Date.now();
      for (const [name, bytes] of files) {
        if (bytes) tx.objectStore(STORE).put({ bytes, at }, name);
        else tx.objectStore(STORE).delete(name);
      }
      await done(tx);
      postMessage({ kind: 'kept', names: files.map(([name]) => name), at });
    }
  } catch (e) {
    postMessage({ kind: 'said', text: `The table could not be kept in this browser: ${e.message || e}` });
  } finally {
    keeping = null;
  }
}

async function forget(names) {
  const tx = db.transaction(STORE, 'readwrite');
  for (const name of names) tx.objectStore(STORE).delete(name);
  await done(tx);
}

// ---------- the engine's bytes ----------

function output() {
  const at = engine._trisolo_out_data();
  return engine.HEAPU8.slice(at, at + engine._trisolo_out_size());
}

// Calls `f` with each of `texts` (strings or byte arrays) in the engine's memory, as pointer
// and size; strings end with a NUL for the C side.
function withBytes(texts, f) {
  const blocks = texts.map((t) => (typeof t === 'string' ? encoder.encode(`${t}\0`) : t));
  const pointers = blocks.map((b) => {
    const p = engine._malloc(Math.max(1, b.length));
    engine.HEAPU8.set(b, p);
    return p;
  });
  try {
    return f(...pointers.flatMap((p, i) => [p, blocks[i].length]));
  } finally {
    for (const p of pointers) engine._free(p);
  }
}

// What the engine did besides answering: the events of the stream, the files it wrote, what it
// said; and the next step of a run going on.
let stepping = false;
let waiting = null;
const tick = new MessageChannel();
tick.port1.onmessage = () => {
  stepping = false;
  // -1 when the run is over, else the milliseconds its pace lets the next step wait.
  const wait = engine._trisolo_step(STEP_GAMES);
  after();
  if (wait >= 0) nextStep(wait);
};

// A request may have changed the pace, so it steps at once; the step plays only what is due.
function nextStep(wait = 0) {
  if (stepping) return;
  clearTimeout(waiting);
  waiting = null;
  if (wait > 0) {
    waiting = setTimeout(() => nextStep(0), wait);
    return;
  }
  stepping = true;
  tick.port2.postMessage(null);
}

function after() {
  if (engine._trisolo_events() > 0) postMessage({ kind: 'events', text: decoder.decode(output()) });
  if (engine._trisolo_said() > 0) postMessage({ kind: 'said', text: decoder.decode(output()) });
  engine._trisolo_written();
  const names = decoder.decode(output()).split('\n').filter(Boolean);
  if (names.length > 0) {
    const files = names.map((name) => {
      const size = withBytes([name], (p) => engine._trisolo_file(p));
      return [name, size < 0 ? null : output()];
    });
    keep(files);
  }
}

// ---------- what the page asks ----------

async function open(message) {
  readOnly = message.readOnly;
  const [made, opened] = await Promise.all([
    createEngine(),
    openDb(),
  ]);
  engine = made;
  db = opened;
  const files = await readFiles();
  for (const [name, bytes] of files) {
    withBytes([name, bytes], (n, _, b, size) => engine._trisolo_put_file(n, b, size));
  }
  if (engine._trisolo_open(readOnly ? 1 : 0) !== 0) throw new Error('the engine ran out of memory');
  after();
  return { files: files.map(([name]) => name) };
}

function answer(message) {
  const status = withBytes([message.method, message.path, encoder.encode(message.body || '')],
    (m, _, p, __, b, size) => engine._trisolo_request(m, p, b, size));
  const body = decoder.decode(output());
  after();
  if (engine._trisolo_training() !== 0) nextStep();
  return { status, body };
}

function bytesOf(call) {
  call();
  return output();
}

const asked = {
  open,
  request: answer,
  table: () => ({ bytes: bytesOf(() => engine._trisolo_table()) }),
  file: (m) => {
    const size = withBytes([m.name], (p) => engine._trisolo_file(p));
    return { bytes: size < 0 ? null : output() };
  },
  read: (m) => {
    withBytes([m.name, new Uint8Array(m.bytes)], (n, _, b, size) => engine._trisolo_read(n, b, size));
    return JSON.parse(decoder.decode(output()));
  },
  // The table read last becomes the table this browser keeps, for the page to load again; a
  // certified copy of the table it replaces goes with that table.
  async replace() {
    if (readOnly) throw new Error('another tab keeps the table');
    const bytes = bytesOf(() => engine._trisolo_read_table());
    await keeping;
    await forget(['agents.dat.certified']);
    const tx = db.transaction(STORE, 'readwrite');
    tx.objectStore(STORE).put({ bytes, at: Date.now() }, 'agents.dat');
    await done(tx);
    return {};
  },
  async reset() {
    if (readOnly) throw new Error('another tab keeps the table');
    await keeping;
    await forget(['agents.dat', 'agents.dat.certified']);
    return {};
  },
  // Whether every file the engine wrote is in IndexedDB.
  async kept() {
    await keeping;
    return {};
  },
};

onmessage = async (e) => {
  const message = e.data;
  try {
    const result = await asked[message.kind](message);
    postMessage({ id: message.id, ok: true, result });
  } catch (error) {
    postMessage({ id: message.id, ok: false, error: String((error && error.message) || error) });
  }
};
