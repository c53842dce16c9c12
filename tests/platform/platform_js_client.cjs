// Drives the hosted platform's own public JavaScript clients (@supabase/postgrest-js, auth-js,
// storage-js, functions-js and realtime-js, installed into third_party/ by scripts/setup.sh)
// against the local backend, for tst_platform_js.
//
//   node platform_js_client.cjs <node_modules> <base URL> <publishable key>
//
// Commands come as JSON lines on stdin, {"id": n, "code": "<body of an async function>"}; the
// body sees `ctx` (below) and returns a value. Each command is answered by one JSON line on
// stdout, {"id": n, "ok": true, "value": ...} or {"id": n, "ok": false, "error": "..."} when the
// body threw. Commands run one after another. It ends when stdin closes, or after 120 seconds.
//
// ctx holds the clients set up as supabase-js sets them up for the publishable key (`db`,
// `auth`, `storage`, `functions`), `as(token)` for the same clients acting for a signed-in user,
// `realtime(vsn, token)` for a realtime client, `out(result)` to turn a client's result into
// plain JSON, `state` to keep values between commands, and `reset()` for a clean start.
'use strict';

const path = require('path');
const readline = require('readline');

const [modules, baseUrl, apikey] = process.argv.slice(2);
const load = (name) => require(path.join(modules, name));
const { PostgrestClient } = load('@supabase/postgrest-js');
const { GoTrueClient } = load('@supabase/auth-js');
const { StorageClient } = load('@supabase/storage-js');
const { FunctionsClient } = load('@supabase/functions-js');
const { RealtimeClient } = load('@supabase/realtime-js');
const WebSocket = load('ws');

function emit(line) {
  process.stdout.write(JSON.stringify(line) + '\n');
}

function headersFor(token) {
  return { apikey, Authorization: `Bearer ${token || apikey}` };
}

// The clients for one bearer token (the key itself when none), as supabase-js makes them.
function clientsFor(token) {
  const headers = headersFor(token);
  return {
    db: new PostgrestClient(`${baseUrl}/rest/v1`, { headers }),
    storage: new StorageClient(`${baseUrl}/storage/v1`, headers),
    functions: new FunctionsClient(`${baseUrl}/functions/v1`, { headers }),
  };
}

// A fresh auth client: sessions in memory only, PKCE flow as the desktop client uses it.
function authClient() {
  return new GoTrueClient({
    url: `${baseUrl}/auth/v1`,
    headers: headersFor(null),
    persistSession: false,
    autoRefreshToken: false,
    detectSessionInUrl: false,
    flowType: 'pkce',
  });
}

let realtimeClients = [];
async function closeRealtime() {
  const closing = realtimeClients;
  realtimeClients = [];
  for (const client of closing) {
    try {
      await client.removeAllChannels();
      await client.disconnect();
    } catch (e) {}
  }
}
function realtime(vsn, token) {
  const client = new RealtimeClient(`${baseUrl.replace(/^http/, 'ws')}/realtime/v1`, {
    transport: WebSocket,
    params: { apikey },
    vsn,
    accessToken: token ? async () => token : undefined,
    logger: () => {},
  });
  realtimeClients.push(client);
  return client;
}

// An error of any of the clients as plain JSON: the fields each of them documents.
function plainError(error) {
  if (!error) return null;
  const out = { name: error.name, message: error.message };
  for (const key of ['code', 'details', 'hint', 'status', 'statusCode', '__isAuthError']) {
    if (error[key] !== undefined) out[key] = error[key];
  }
  if (error.context && typeof error.context.status === 'number') out.contextStatus = error.context.status;
  return out;
}

// A client result ({data, error, count, status, ...}) as plain JSON (a downloaded Blob's text is
// read with `await result.data.text()` before).
function out(result) {
  const plain = { error: plainError(result.error) };
  for (const key of ['count', 'status']) {
    if (result[key] !== undefined) plain[key] = result[key];
  }
  plain.data = result.data === undefined ? null : result.data;
  return plain;
}

const anon = clientsFor(null);
const ctx = {
  ...anon,
  auth: authClient(),
  authClient,
  as: clientsFor,
  realtime,
  out,
  state: {},
  baseUrl,
  apikey,
  WebSocket,
  // A clean start for the next test: no realtime clients, a fresh auth client, no state.
  reset: async () => {
    await closeRealtime();
    ctx.auth = authClient();
    ctx.state = {};
  },
  // Resolves when `check()` holds, checking every 10 ms; rejects after `ms` (a guard, not a wait).
  until: (check, ms = 5000) =>
    new Promise((resolve, reject) => {
      const started = Date.now();
      const tick = () => {
        let value;
        try {
          value = check();
        } catch (e) {
          reject(e);
          return;
        }
        if (value) resolve(value);
        else if (Date.now() - started > ms) reject(new Error('condition not met in time'));
        else setTimeout(tick, 10);
      };
      tick();
    }),
};

const AsyncFunction = Object.getPrototypeOf(async () => {}).constructor;
let queue = Promise.resolve();

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
  if (!line.trim()) return;
  let command;
  try {
    command = JSON.parse(line);
  } catch (e) {
    emit({ id: null, ok: false, error: 'unreadable command' });
    return;
  }
  queue = queue.then(async () => {
    try {
      const value = await new AsyncFunction('ctx', command.code)(ctx);
      emit({ id: command.id, ok: true, value: value === undefined ? null : value });
    } catch (e) {
      emit({ id: command.id, ok: false, error: String((e && e.stack) || e) });
    }
  });
});
lines.on('close', () => {
  queue.then(async () => {
    await closeRealtime();
    process.exit(0);
  });
});

setTimeout(() => {
  emit({ id: null, ok: false, error: 'no end of input within 120 s' });
  process.exit(2);
}, 120000).unref();
