// The page without a server: the same page as trisolo-tools serve's, whose module that talks
// to the server is this one. Every request goes to the engine in the page's Web Worker
// (worker-link.js, worker.js), which answers it with serve's own routes compiled to
// WebAssembly, so the page, its rules and its words are serve's; the events of a training run
// come from the worker as the server's stream would bring them. The table lives in this
// browser, and its panel (home.js) says where, with Download, Upload and Reset.

import { ask, hearing, started } from './worker-link.js';
import { initHome } from './home.js';
import { readEvents } from './common.js';

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// No server refuses this page: it has no key to lose.
export function whenRefused() {}
export function hasToken() { return true; }

export async function api(method, path, body) {
  let answer;
  try {
    await started;
    answer = await ask('request', {
      method,
      path: `/${path.replace(/^\//, '')}`,
      body: method === 'GET' ? '' : JSON.stringify(body ?? {}),
    });
  } catch (e) {
    throw new ApiError(0, e.message || 'The page\'s engine cannot be reached.');
  }
  let data = null;
  try { data = answer.body ? JSON.parse(answer.body) : null; } catch { data = null; }
  if (answer.status < 200 || answer.status > 299) {
    const reason = data && typeof data.error === 'string' && data.error ? data.error : `${answer.status}`;
    throw new ApiError(answer.status, reason);
  }
  if (data === null || typeof data !== 'object') throw new ApiError(answer.status, 'The engine sent no JSON.');
  return data;
}

// Calls handlers[name](data) for each event of the stream at `path`, and live(true) once it
// is open: the engine's stream replays the latest run and then follows it, as serve's does.
export function listen(path, handlers, live) {
  let text = '';
  hearing('events', (m) => { text = readEvents(text + m.text, handlers); });
  started
    .then(() => ask('request', { method: 'GET', path: `/${path.replace(/^\//, '')}`, body: '' }))
    .then((answer) => live(answer.status === 200), () => live(false));
}

initHome();
