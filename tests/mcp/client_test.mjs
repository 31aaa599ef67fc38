// A session of the official MCP TypeScript client with velk-mcp: the handshake, the listings,
// the contract resource, and each tool with good and bad arguments. Every message both ways is
// written to a transcript file. Usage: node client_test.mjs VELK_MCP TRANSCRIPT
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [server, transcriptPath] = process.argv.slice(2);

// root/ is what the server may read; outside/ sits beside it, reached only by escapes.
const base = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'velk-mcp-client-')));
const root = path.join(base, 'root');
const outside = path.join(base, 'outside');
fs.mkdirSync(root);
fs.mkdirSync(outside);
const deployment = {
  kind: 'Deployment',
  metadata: { name: 'web', labels: { app: 'web', tier: 'front' } },
  spec: { replicas: 3, containers: [{ name: 'app', image: 'web:1.2' }, { name: 'log', image: 'fluent:2' }] },
};
fs.writeFileSync(path.join(root, 'deployment.json'), JSON.stringify(deployment));
fs.writeFileSync(path.join(root, 'config.yaml'), 'server:\n  port: 8080\n  hosts: [a, b]\n');
fs.writeFileSync(path.join(root, 'broken.json'), '{"a": [1, 2,\n  "b": 3}\n');
const items = Array.from({ length: 500 }, (_, i) => ({ id: i, name: `item-${i}`, tags: ['x', 'y'] }));
fs.writeFileSync(path.join(root, 'items.json'), JSON.stringify({ items, total: 500 }));
fs.writeFileSync(path.join(root, 'huge.json'), JSON.stringify({ pad: 'x'.repeat(300000) }));
fs.writeFileSync(path.join(outside, 'secret.json'), '{"token":"s3cret"}');
fs.symlinkSync(path.join(outside, 'secret.json'), path.join(root, 'escape.json'));

// A transport that hands every message to the real one and writes it to the transcript.
const transcript = fs.openSync(transcriptPath, 'w');
const record = (direction, message) => fs.writeSync(transcript, `${direction} ${JSON.stringify(message)}\n`);
const stdio = new StdioClientTransport({
  command: server,
  args: ['--root', root, '--max-input-bytes', '200000'],
  stderr: 'pipe',
});
const transport = {
  async start() {
    stdio.onmessage = (message) => { record('<-', message); this.onmessage?.(message); };
    stdio.onclose = () => this.onclose?.();
    stdio.onerror = (error) => this.onerror?.(error);
    await stdio.start();
  },
  async send(message, options) { record('->', message); await stdio.send(message, options); },
  async close() { await stdio.close(); },
  setProtocolVersion(version) { stdio.setProtocolVersion?.(version); },
};

const client = new Client({ name: 'velk-mcp-test', version: '1.0.0' });
await client.connect(transport);

const checks = [];
async function check(name, body) {
  try {
    await body();
    checks.push(`ok   ${name}`);
  } catch (error) {
    checks.push(`FAIL ${name}: ${error.message}`);
  }
}

function errorOf(result) {
  assert.equal(result.isError, true, `expected a tool error, got ${JSON.stringify(result)}`);
  const error = result.structuredContent?.error;
  assert.ok(error, 'the error is in the structured content');
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent, 'the text says the same');
  return error;
}

const call = (name, args) => client.callTool({ name, arguments: args });

await check('handshake: the server names itself and answers a revision the client speaks', async () => {
  assert.equal(client.getServerVersion().name, 'velk-mcp');
  assert.ok(client.getServerCapabilities().tools);
  assert.ok(client.getServerCapabilities().resources);
  const lines = fs.readFileSync(transcriptPath, 'utf8').split('\n');
  const answer = JSON.parse(lines.find((line) => line.startsWith('<- ')).slice(3));
  assert.equal(answer.result.protocolVersion, '2025-06-18');
});

await check('tools/list: project and outline with their schemas', async () => {
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name), ['project', 'outline']);
  const project = tools[0].inputSchema;
  assert.deepEqual(project.required, ['paths']);
  assert.deepEqual(project.properties.output.enum, ['auto', 'json', 'yaml', 'toml', 'ndjson', 'raw']);
  assert.deepEqual(project.properties.from.enum, ['json', 'yaml', 'toml', 'ndjson']);
  for (const name of ['file', 'text', 'flat', 'allow_missing', 'pretty', 'max_bytes']) {
    assert.ok(project.properties[name], name);
  }
  assert.ok(tools[1].inputSchema.properties.max_depth);
  assert.equal(tools[0].annotations.readOnlyHint, true);
});

await check('resources: the contract is listed and read', async () => {
  const { resources } = await client.listResources();
  assert.equal(resources.length, 1);
  const { contents } = await client.readResource({ uri: resources[0].uri });
  const contract = JSON.parse(contents[0].text);
  assert.equal(contract.name, 'velk');
  assert.ok(contract.errors.some((error) => error.kind === 'path_not_found'));
  await assert.rejects(client.readResource({ uri: 'file:///etc/passwd' }), /-32002/);
});

await check('project: fields of a file', async () => {
  const result = await call('project', { paths: '.kind,.metadata.name,.spec.containers[].image', file: 'deployment.json' });
  assert.equal(result.isError, false);
  assert.equal(result.content[0].text,
    '{"kind":"Deployment","metadata":{"name":"web"},"spec":{"containers":[{"image":"web:1.2"},{"image":"fluent:2"}]}}');
});

await check('project: an absolute path under the root, YAML by its extension, raw output', async () => {
  const result = await call('project', { paths: '.server.hosts[]', file: path.join(root, 'config.yaml'), output: 'raw' });
  assert.equal(result.content[0].text, 'a\nb');
});

await check('project: inline text with options', async () => {
  const result = await call('project', {
    paths: '.a.b,.c', text: 'a:\n  b: 1\nc: [2]\n', from: 'yaml', output: 'json', flat: true,
  });
  assert.equal(result.content[0].text, '{"b":1,"c":[2]}');
});

await check('outline: the shape of a file, as structured content too', async () => {
  const result = await call('outline', { file: 'deployment.json' });
  assert.equal(result.isError, false);
  const paths = result.structuredContent.paths.map((entry) => entry.path);
  assert.ok(paths.includes('.spec.containers[].image'), paths.join(' '));
  const image = result.structuredContent.paths.find((entry) => entry.path === '.spec.containers[].image');
  assert.deepEqual(image.kinds, ['string']);
  assert.equal(image.count, 2);
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  const shallow = await call('outline', { file: 'deployment.json', max_depth: 1 });
  assert.ok(shallow.structuredContent.paths.every((entry) => entry.path.split('.').length <= 2));
});

await check('refused: a path outside the roots', async () => {
  const error = errorOf(await call('project', { paths: '.token', file: path.join(outside, 'secret.json') }));
  assert.equal(error.kind, 'io');
  assert.match(error.message, /outside the directories/);
  assert.ok(error.hint.includes(root), error.hint);
});

await check('refused: dot-dot out of the root', async () => {
  const error = errorOf(await call('outline', { file: '../outside/secret.json' }));
  assert.match(error.message, /outside the directories/);
});

await check('refused: a symbolic link escaping the root', async () => {
  const error = errorOf(await call('project', { paths: '.token', file: 'escape.json' }));
  assert.match(error.message, /outside the directories/);
  assert.ok(!JSON.stringify(error).includes('s3cret'));
});

await check('refused: a file over the input limit', async () => {
  const error = errorOf(await call('project', { paths: '.pad', file: 'huge.json' }));
  assert.equal(error.kind, 'io');
  assert.match(error.message, /over the input limit of 200000 bytes/);
});

await check('failure: a missing file', async () => {
  const error = errorOf(await call('project', { paths: '.a', file: 'nothing.json' }));
  assert.equal(error.kind, 'io');
  assert.match(error.message, /no such file/);
});

await check('failure: malformed input, with its position', async () => {
  const error = errorOf(await call('project', { paths: '.a', file: 'broken.json' }));
  assert.equal(error.kind, 'parse');
  assert.equal(error.exit_code, 2);
  assert.equal(error.position.line, 2);
});

await check('failure: a bad dotpath', async () => {
  const error = errorOf(await call('project', { paths: '.spec..replicas', file: 'deployment.json' }));
  assert.equal(error.kind, 'path_syntax');
  assert.equal(error.exit_code, 3);
});

await check('failure: a missing path names the nearest key, with a hint', async () => {
  const error = errorOf(await call('project', { paths: '.metadata.nmae', file: 'deployment.json' }));
  assert.equal(error.kind, 'path_not_found');
  assert.match(error.message, /name/);
  assert.ok(error.hint.length > 0);
});

await check('failure: arguments that do not fit the schema', async () => {
  const error = errorOf(await call('project', { paths: 3, text: '{}' }));
  assert.equal(error.kind, 'usage');
  const both = errorOf(await call('outline', { file: 'deployment.json', text: '{}' }));
  assert.equal(both.kind, 'usage');
});

await check('failure: a result over max_bytes comes back as its size and outline', async () => {
  const error = errorOf(await call('project', { paths: '.items[].name,.items[].tags', file: 'items.json', max_bytes: 1000 }));
  assert.equal(error.kind, 'result_too_large');
  assert.equal(error.max_bytes, 1000);
  assert.ok(error.size > 1000);
  const paths = error.outline.paths.map((entry) => entry.path);
  assert.ok(paths.includes('.items[].name') && paths.includes('.items[].tags[]'), paths.join(' '));
  assert.ok(!paths.includes('.items[].id'), 'only what was selected');
  const narrowed = await call('project', { paths: '.items[0].name', file: 'items.json', max_bytes: 1000 });
  assert.equal(narrowed.content[0].text, '{"items":[{"name":"item-0"}]}');
});

await check('protocol error: an unknown tool', async () => {
  await assert.rejects(call('delete', {}), /-32602/);
});

await client.close();

// Lines the SDK never sends, written to the process itself: each request gets one answer line
// in order, notifications and the client's responses get none.
async function rawSession(args, lines) {
  const child = spawn(server, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  let output = '';
  let errors = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const exited = new Promise((resolve) => child.on('close', resolve));
  // A server that stops at start-up closes its input before this is written.
  child.stdin.on('error', () => {});
  child.stdin.end(lines.join(''));
  const status = await exited;
  return { status, errors, answers: output.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line)) };
}

await check('raw lines: malformed, batch, notifications, an oversized line, a line without a feed', async () => {
  const initialize = (version) => JSON.stringify({
    jsonrpc: '2.0', id: 1, method: 'initialize',
    params: { protocolVersion: version, capabilities: {}, clientInfo: { name: 'raw', version: '1' } },
  });
  const { status, errors, answers } = await rawSession(['--root', root, '--max-input-bytes', '1000'], [
    'not json\n',
    `${initialize('2025-03-26')}\r\n`,
    '\n',
    '{"jsonrpc":"2.0","method":"notifications/initialized"}\n',
    '[{"jsonrpc":"2.0","id":2,"method":"ping"}]\n',
    '{"jsonrpc":"2.0","id":3,"result":{}}\n',
    `{"jsonrpc":"2.0","id":4,"method":"ping","params":{"pad":"${'x'.repeat(2 << 20)}"}}\n`,
    '{"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"project","arguments":{"paths":".x"}}}\n',
    '{"jsonrpc":"2.0","id":6,"method":"ping"}',
  ]);
  assert.equal(status, 0);
  assert.equal(errors, '');
  assert.deepEqual(answers.map((answer) => [answer.id, answer.error?.code ?? 'result']), [
    [null, -32700], [1, 'result'], [null, -32600], [null, -32600], [5, 'result'], [6, 'result'],
  ]);
  assert.equal(answers[1].result.protocolVersion, '2025-03-26');
  assert.equal(answers[4].result.isError, true);
  assert.equal(answers[4].result.structuredContent, undefined, 'no structured content before 2025-06-18');
});

await check('start-up: a root that is not a directory stops the server with status 3', async () => {
  const { status, errors, answers } = await rawSession(['--root', path.join(root, 'deployment.json')], []);
  assert.equal(status, 3);
  assert.match(errors, /^velk-mcp: root .* is not a directory\n$/);
  assert.deepEqual(answers, []);
});

fs.closeSync(transcript);
fs.rmSync(base, { recursive: true, force: true });

for (const line of checks) console.log(line);
const failed = checks.filter((line) => line.startsWith('FAIL'));
console.log(failed.length === 0 ? `all passed; transcript: ${transcriptPath}` : `failed; transcript: ${transcriptPath}`);
process.exit(failed.length === 0 ? 0 : 1);
