// Drives the hosted platform's own public realtime client (@supabase/realtime-js, installed into
// third_party/ by scripts/setup.sh) against the local backend, for tst_realtime_js.
//
//   node realtime_js_client.cjs <node_modules> <base URL> <publishable key> <vsn> <access token>
//                               <channel> <table> <filter> <presence key>
//
// It joins one channel the way supabase-js sets a client up (endpoint <base>/realtime/v1 with the
// key as the apikey parameter, the access token from a callback), listening for inserts on
// public.<table> with the filter and for presence under the presence key. Every event is printed
// as one JSON line on stdout. Commands come as JSON lines on stdin: {"cmd":"track","payload":{...}},
// {"cmd":"untrack"} and {"cmd":"quit"} (which removes the channel, disconnects and exits 0). It
// ends by itself after 60 seconds, or when stdin closes.
'use strict';

const path = require('path');
const readline = require('readline');

const [modules, baseUrl, apikey, vsn, accessToken, channelName, table, filter, presenceKey] = process.argv.slice(2);
const { RealtimeClient } = require(path.join(modules, '@supabase/realtime-js'));
// Node 20 has no WebSocket of its own; the client takes one as its transport.
const WebSocket = require(path.join(modules, 'ws'));

function emit(event) {
  process.stdout.write(JSON.stringify(event) + '\n');
}

const endpoint = baseUrl.replace(/^http/, 'ws') + '/realtime/v1';
const client = new RealtimeClient(endpoint, {
  transport: WebSocket,
  params: { apikey },
  vsn,
  accessToken: async () => accessToken,
  reconnectAfterMs: () => 100,  // the test drops the sockets once
  logger: () => {},
});

// supabase-js hands the signed-in user's token to its realtime client (setAuth) before channels
// join; a channel made earlier would join anonymously and keep that.
const ready = client.setAuth();

const channel = client.channel(channelName, { config: { presence: { key: presenceKey } } });
const binding = { event: 'INSERT', schema: 'public', table };
if (filter) binding.filter = filter;
channel
  .on('postgres_changes', binding, (payload) =>
    emit({ ev: 'insert', eventType: payload.eventType, schema: payload.schema, table: payload.table, record: payload.new }))
  .on('presence', { event: 'sync' }, () => emit({ ev: 'sync', state: channel.presenceState() }))
  .on('presence', { event: 'join' }, ({ key, newPresences }) => emit({ ev: 'join', key, presences: newPresences }))
  .on('presence', { event: 'leave' }, ({ key, leftPresences }) => emit({ ev: 'leave', key, presences: leftPresences }));
ready.then(() =>
  channel.subscribe((status, err) => emit({ ev: 'status', status, error: err ? String(err.message || err) : null })));

let finishing = false;
async function finish(code) {
  if (finishing) return;
  finishing = true;
  try {
    await client.removeChannel(channel);
    await client.disconnect();
  } catch (e) {
    emit({ ev: 'error', where: 'quit', message: String(e && e.message) });
    code = code || 1;
  }
  emit({ ev: 'done' });
  process.exit(code);
}

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', async (line) => {
  if (!line.trim()) return;
  let command;
  try {
    command = JSON.parse(line);
  } catch (e) {
    emit({ ev: 'error', where: 'command', message: 'unreadable command' });
    return;
  }
  try {
    if (command.cmd === 'track') emit({ ev: 'tracked', result: await channel.track(command.payload || {}) });
    else if (command.cmd === 'untrack') emit({ ev: 'untracked', result: await channel.untrack() });
    else if (command.cmd === 'quit') await finish(0);
    else emit({ ev: 'error', where: 'command', message: 'unknown command ' + command.cmd });
  } catch (e) {
    emit({ ev: 'error', where: command.cmd, message: String(e && e.message) });
  }
});
lines.on('close', () => finish(0));

setTimeout(() => {
  emit({ ev: 'error', where: 'timer', message: 'no quit command within 60 s' });
  finish(2);
}, 60000).unref();
