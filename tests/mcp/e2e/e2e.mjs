// Starts vidmira-mcp with the official MCP TypeScript client over standard input and
// output, against the fake application, and checks what an agent would see.
//
//   node e2e.mjs <vidmira-mcp> <fake automation server>

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { once } from 'node:events';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [bridge, fakeServer] = process.argv.slice(2);
assert.ok(bridge && fakeServer, 'usage: node e2e.mjs <vidmira-mcp> <fake automation server>');

const home = mkdtempSync('/tmp/vmcp-e2e-');
const fake = spawn(fakeServer, ['--home', home, '--socket', join(home, 'app.sock')], {
  stdio: ['pipe', 'pipe', 'inherit'],
});

async function waitForReady() {
  let seen = '';
  for await (const chunk of fake.stdout) {
    seen += chunk.toString();
    if (seen.includes('ready\n')) return;
  }
  throw new Error('the fake application ended before it was ready');
}

// MCP clients start servers with a bare environment; the sanitizers' settings come along.
const environment = { HOME: home };
for (const name of ['ASAN_OPTIONS', 'LSAN_OPTIONS', 'UBSAN_OPTIONS']) {
  if (process.env[name]) environment[name] = process.env[name];
}

let bridgeErrors = '';
const client = new Client({ name: 'vidmira-e2e', version: '1.0.0' });
try {
  await waitForReady();
  const transport = new StdioClientTransport({ command: bridge, args: [], env: environment, stderr: 'pipe' });
  transport.stderr?.on('data', (chunk) => { bridgeErrors += chunk.toString(); });
  await client.connect(transport);

  assert.equal(client.getServerVersion()?.name, 'vidmira');
  assert.equal(client.getServerVersion()?.version, '1.0.0');
  assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });

  const { tools } = await client.listTools();
  assert.equal(tools.length, 24);
  assert.equal(tools[0].name, 'status');
  assert.equal(tools[23].name, 'release_all_inputs');
  assert.deepEqual(tools.find((tool) => tool.name === 'click_at').inputSchema.required, ['x', 'y', 'frame_id']);

  const status = await client.callTool({ name: 'status', arguments: {} });
  assert.equal(status.isError, undefined);
  assert.equal(status.content.length, 1);
  assert.equal(status.content[0].type, 'text');
  assert.equal(JSON.parse(status.content[0].text).appVersion, '0.1.0');

  const frame = await client.callTool({ name: 'capture_frame', arguments: { max_width: 640 } });
  assert.equal(frame.content.length, 2);
  assert.equal(frame.content[0].type, 'text');
  assert.equal(JSON.parse(frame.content[0].text).png_base64, undefined);
  const image = frame.content[1];
  assert.equal(image.type, 'image');
  assert.equal(image.mimeType, 'image/png');
  assert.deepEqual([...Buffer.from(image.data, 'base64').subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

  const refused = await client.callTool({ name: 'type_text', arguments: { text: '' } });
  assert.equal(refused.isError, true);
  assert.deepEqual(refused.content, [{ type: 'text', text: 'Missing string parameter: text.' }]);

  await client.close();
  assert.equal(bridgeErrors, '', 'vidmira-mcp wrote to standard error');
  console.log('vidmira-mcp end-to-end: 1 passed, 0 failed');
} finally {
  await client.close().catch(() => {});
  fake.stdin.end();
  if (fake.exitCode === null) await once(fake, 'exit');
  rmSync(home, { recursive: true, force: true });
}
