// Talking to the server: JSON requests that fail with the server's own one-line reason, and
// the stream of training events, opened again when the browser gives up on it.

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export async function api(method, path, body) {
  const init = { method, headers: { Accept: 'application/json' } };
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
    throw new ApiError(res.status, reason);
  }
  if (data === null || typeof data !== 'object') throw new ApiError(res.status, 'The server sent no JSON.');
  return data;
}

// Calls handlers[name](data) for each event of the stream at `path`, and live(true | false) as
// the stream comes and goes. The browser retries by itself while the stream is only
// interrupted; when it has given up (the server refused the stream) a new one opens a little
// later.
export function listen(path, handlers, live) {
  if (typeof EventSource === 'undefined') return;
  const source = new EventSource(path);
  source.addEventListener('open', () => live(true));
  for (const [name, handler] of Object.entries(handlers)) {
    source.addEventListener(name, (e) => {
      let data = null;
      try { data = JSON.parse(e.data); } catch { data = null; }
      handler(data);
    });
  }
  source.addEventListener('error', () => {
    live(false);
    if (source.readyState === EventSource.CLOSED) setTimeout(() => listen(path, handlers, live), 5000);
  });
}
