// Talking to the server: JSON requests that fail with the server's own one-line reason, and
// the stream of training events, opened again when it breaks.
//
// The key: serve prints the page's address with its token in the fragment (#token=...), which
// no request carries. The page takes it from there into sessionStorage, which only this origin
// (this port included) reads, takes it out of the address bar at once, and sends it as
// "Authorization: Bearer" with every request; no cookie holds it, since a browser sends a host's
// cookies to every port of that host. A reload, or a tab duplicated from this one, keeps it.

import { readEvents } from './common.js';

const KEY = 'trisolo-token';

export class ApiError extends Error {
  // `mistakes`: a refused run's mistakes by field, when the server names them.
  constructor(status, message, mistakes = null) {
    super(message);
    this.status = status;
    this.mistakes = mistakes;
  }
}

function takeToken() {
  const fromHash = new URLSearchParams(location.hash.replace(/^#/, '')).get('token');
  if (fromHash) {
    try { sessionStorage.setItem(KEY, fromHash); } catch { /* storage off: this load only */ }
    history.replaceState(null, '', location.pathname + location.search);
    return fromHash;
  }
  try { return sessionStorage.getItem(KEY); } catch { return null; }
}

const token = takeToken();

// Called with what to tell the person when the server refuses the page's key (401) or its
// headers (431), so that the page says it in words rather than in codes.
let onRefused = () => {};
export function whenRefused(tell) { onRefused = tell; }
export function hasToken() { return Boolean(token); }

function headers(extra = {}) {
  const h = { ...extra };
  if (token) h.Authorization = `Bearer ${token}`;
  return h;
}

function refused(status, reason) {
  if (status === 401 || status === 431) onRefused(status, reason);
}

export async function api(method, path, body) {
  const init = { method, headers: headers({ Accept: 'application/json' }), cache: 'no-store' };
  if (method !== 'GET') {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body ?? {});
  }
  let res;
  try {
    res = await fetch(path, init);
  } catch {
    throw new ApiError(0, 'The server cannot be reached.');
  }
  let data = null;
  const text = await res.text().catch(() => '');
  if (text) {
    try { data = JSON.parse(text); } catch { data = null; }
  }
  if (!res.ok) {
    const reason = data && typeof data.error === 'string' && data.error
      ? data.error
      : `${res.status} ${res.statusText}`.trim();
    refused(res.status, reason);
    throw new ApiError(res.status, reason, data && typeof data.mistakes === 'object' ? data.mistakes : null);
  }
  if (data === null || typeof data !== 'object') throw new ApiError(res.status, 'The server sent no JSON.');
  return data;
}

// Calls handlers[name](data) for each event of the stream at `path`, and live(true | false) as
// the stream comes and goes; a stream that breaks or is refused opens again a little later.
// Read with fetch, so that it carries the key as every request does.
export function listen(path, handlers, live) {
  const again = (after) => setTimeout(() => listen(path, handlers, live), after);
  fetch(path, { headers: headers({ Accept: 'text/event-stream' }), cache: 'no-store' })
    .then(async (res) => {
      if (!res.ok || !res.body) {
        refused(res.status, `${res.status} ${res.statusText}`.trim());
        live(false);
        if (res.status !== 401) again(5000);
        return;
      }
      live(true);
      const reader = res.body.getReader();
      const decoder = new TextDecoder();
      let text = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        text = readEvents(text + decoder.decode(value, { stream: true }), handlers);
      }
      live(false);
      again(1000);
    })
    .catch(() => {
      live(false);
      again(5000);
    });
}
