// vidmira-mcp against the running application: the official MCP TypeScript client starts
// the bridge, which finds the test bed through its connection file, and every answer
// comes from the application itself.
//
//   node application-e2e.mjs <vidmira-mcp> <vidmira-testbed>

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { once } from 'node:events';
import { setTimeout as delay } from 'node:timers/promises';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [bridge, testbed] = process.argv.slice(2);
assert.ok(bridge && testbed, 'usage: node application-e2e.mjs <vidmira-mcp> <vidmira-testbed>');

const root = mkdtempSync('/tmp/vapp-e2e-');
const home = join(root, 'home');
const runtime = join(root, 'run');
mkdirSync(home);
mkdirSync(runtime);
chmodSync(runtime, 0o700);
const scenario = join(root, 'scenario.json');
const reportLog = join(root, 'reports.log');
const dongleID = '8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB';
writeFileSync(scenario, JSON.stringify({
  settings: { automationControlEnabled: true },
  devices: [{
    uniqueID: 'sim-1', localizedName: 'Test Capture', manufacturer: 'Test', modelID: '1234:5678',
    formats: [{ width: 1280, height: 720, fourcc: 'YUYV', rates: [30] }], frames: { pattern: 'bars' },
  }],
  dongles: [{ identifier: dongleID, name: 'Mirakey 1A2B', pairing: 'accept' }],
  dongleReportLog: reportLog,
}));

// The reports the dongle received, without their time stamps.
function reports() {
  if (!existsSync(reportLog)) return [];
  return readFileSync(reportLog, 'utf8').split('\n').filter(Boolean).map((line) => line.split(' ')[1]);
}

const app = spawn(testbed, ['--scenario', scenario], {
  env: { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, XDG_CONFIG_HOME: join(home, '.config') },
  stdio: ['ignore', 'ignore', 'pipe'],
});
let appLog = '';
app.stderr.on('data', (chunk) => { appLog += chunk.toString(); });

const connectionFile = join(home, '.local/share/Vidmira/Automation/connection.json');
async function waitForConnectionFile() {
  for (let i = 0; i < 600; ++i) {
    if (existsSync(connectionFile)) {
      try {
        if (JSON.parse(readFileSync(connectionFile, 'utf8')).pid === app.pid) return;
      } catch { /* written by rename: a partial file is never seen, an old one may be */ }
    }
    if (app.exitCode !== null) break;
    await delay(100);
  }
  throw new Error(`the application did not advertise its socket\n${appLog}`);
}

// MCP clients start servers with a bare environment; the sanitizers' settings come along.
const environment = { HOME: home };
for (const name of ['ASAN_OPTIONS', 'LSAN_OPTIONS', 'UBSAN_OPTIONS']) {
  if (process.env[name]) environment[name] = process.env[name];
}

function resultOf(answer) {
  assert.equal(answer.isError, undefined, JSON.stringify(answer.content));
  return JSON.parse(answer.content[0].text);
}

let bridgeErrors = '';
const client = new Client({ name: 'vidmira-application-e2e', version: '1.0.0' });
try {
  await waitForConnectionFile();
  const transport = new StdioClientTransport({ command: bridge, args: [], env: environment, stderr: 'pipe' });
  transport.stderr?.on('data', (chunk) => { bridgeErrors += chunk.toString(); });
  await client.connect(transport);

  const status = resultOf(await client.callTool({ name: 'status', arguments: {} }));
  assert.equal(status.videoDeviceID, 'sim-1');
  assert.equal(status.videoDeviceName, 'Test Capture');
  assert.equal(status.sourceWidth, 1280);
  assert.equal(status.readAccessEnabled, true);
  assert.equal(status.controlAccessEnabled, true);
  assert.equal(status.mirakeyReady, false);

  const devices = resultOf(await client.callTool({ name: 'list_capture_devices', arguments: {} }));
  assert.equal(devices.length, 1);
  assert.equal(devices[0].id, 'sim-1');
  assert.deepEqual(devices[0].modes.map((mode) => mode.id), ['1280x720-30.000-1498765654']);

  const released = resultOf(await client.callTool({ name: 'release_all_inputs', arguments: {} }));
  assert.deepEqual(released, { success: true, message: 'Released all Mirakey keys and mouse buttons.' });

  const refused = await client.callTool({ name: 'move_pointer', arguments: { dx: 1, dy: 1 } });
  assert.equal(refused.isError, true);
  assert.deepEqual(refused.content, [{ type: 'text', text: 'Mirakey is not connected and ready.' }]);

  // A frame is a text item with its geometry and an image item with the PNG.
  const frame = await client.callTool({ name: 'capture_frame', arguments: { max_width: 640 } });
  assert.equal(frame.isError, undefined, JSON.stringify(frame.content));
  assert.deepEqual(frame.content.map((item) => item.type), ['text', 'image']);
  assert.equal(frame.content[1].mimeType, 'image/png');
  const png = Buffer.from(frame.content[1].data, 'base64');
  assert.deepEqual([...png.subarray(1, 4)].map((byte) => String.fromCharCode(byte)).join(''), 'PNG');
  assert.equal(png.readUInt32BE(16), 640);
  assert.equal(png.readUInt32BE(20), 360);
  const geometry = JSON.parse(frame.content[0].text);
  assert.equal(geometry.width, 640);
  assert.equal(geometry.source_width, 1280);
  assert.equal(geometry.png_base64, undefined);
  assert.equal(geometry.id.length, 64);

  const same = await client.callTool({ name: 'wait_for_change', arguments: { frame_id: geometry.id, minimum_difference: 0 } });
  assert.equal(same.isError, undefined, JSON.stringify(same.content));
  assert.equal(JSON.parse(same.content[0].text).id, geometry.id);
  const still = await client.callTool({ name: 'wait_for_change', arguments: { frame_id: geometry.id, timeout: 0 } });
  assert.equal(still.isError, true);
  assert.deepEqual(still.content, [{ type: 'text', text: 'Timed out waiting for the remote display to change.' }]);

  const connecting = resultOf(await client.callTool({ name: 'connect_mirakey', arguments: { dongle_id: dongleID } }));
  assert.equal(connecting.message, 'Connecting to Mirakey 1A2B.');
  for (let i = 0; i < 200 && !resultOf(await client.callTool({ name: 'status', arguments: {} })).mirakeyReady; ++i) {
    await delay(50);
  }
  const mark = reports().length;
  const typed = resultOf(await client.callTool({ name: 'type_text', arguments: { text: 'Hi!' } }));
  assert.deepEqual(typed, { success: true, message: 'Typed 3 characters.' });
  for (let i = 0; i < 200 && reports().length < mark + 9; ++i) await delay(50);
  const key = (modifiers, usage) => `01${modifiers}${'0'.repeat(14)}${usage}${'0'.repeat(10)}`;
  const release = (type) => `${type}${'0'.repeat(28)}`;
  assert.deepEqual(reports().slice(mark), [
    release('01'), release('02'), release('04'),
    key('02', '0b'), release('01'), key('00', '0c'), release('01'), key('02', '1e'), release('01'),
  ]);

  await client.close();
  assert.equal(bridgeErrors, '', 'vidmira-mcp wrote to standard error');
  app.kill('SIGTERM');
  const [code] = await once(app, 'exit');
  assert.equal(code, 0, appLog);
  assert.equal(existsSync(connectionFile), false, 'the connection file outlived the application');
  console.log('vidmira-mcp against the application: 1 passed, 0 failed');
} finally {
  await client.close().catch(() => {});
  if (app.exitCode === null) {
    app.kill('SIGKILL');
    await once(app, 'exit');
  }
  rmSync(root, { recursive: true, force: true });
}
