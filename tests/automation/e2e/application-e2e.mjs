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
writeFileSync(scenario, JSON.stringify({
  devices: [{
    uniqueID: 'sim-1', localizedName: 'Test Capture', manufacturer: 'Test', modelID: '1234:5678',
    formats: [{ width: 1280, height: 720, fourcc: 'YUYV', rates: [30] }], frames: { pattern: 'bars' },
  }],
}));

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
  assert.equal(status.controlAccessEnabled, false);

  const devices = resultOf(await client.callTool({ name: 'list_capture_devices', arguments: {} }));
  assert.equal(devices.length, 1);
  assert.equal(devices[0].id, 'sim-1');
  assert.deepEqual(devices[0].modes.map((mode) => mode.id), ['1280x720-30.000-1498765654']);

  const released = resultOf(await client.callTool({ name: 'release_all_inputs', arguments: {} }));
  assert.deepEqual(released, { success: true, message: 'Released all Mirakey keys and mouse buttons.' });

  const refused = await client.callTool({ name: 'move_pointer', arguments: { dx: 1, dy: 1 } });
  assert.equal(refused.isError, true);
  assert.deepEqual(refused.content, [{ type: 'text', text: 'Mirakey automation control is disabled in Vidmira Settings.' }]);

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
