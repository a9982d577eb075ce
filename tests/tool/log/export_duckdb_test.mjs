// zu log --export loaded by DuckDB itself, through the DuckDB script the
// export writes, with DuckDB's default settings: the sample captures and
// several hundred generated ones, in each layout of the time, with
// answered, unanswered and failed commands, a variant type whose field
// changes type, and subscribers that recur across captures.
// Usage: node export_duckdb_test.mjs ZU SOURCE_DIR DUCKDB_MODULES WORK_DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [zu, source, modules, work] = process.argv.slice(2);
const { DuckDBInstance } = createRequire(path.resolve(modules, 'package.json'))('@duckdb/node-api');

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(path.join(work, 'captures'), { recursive: true });

// ---- Generated captures -------------------------------------------------
// A fixed walk of pseudo-random numbers, so that every run makes the same.
let state = 12345;
const random = (n) => {
  state = (state * 1103515245 + 12345) % 2147483648;
  return Math.floor(state / 65536) % n;
};
const start = Date.UTC(2026, 2, 14, 9, 26, 53, 15);  // ms
const two = (n) => String(n).padStart(2, '0');
const three = (n) => String(n).padStart(3, '0');
// How each layout shows the time at ms (UTC), with the zone +0100 where it shows one.
const layouts = {
  month_day: (ms) => {
    const d = new Date(ms);
    return `${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())} ${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:` +
      `${two(d.getUTCSeconds())}.${three(d.getUTCMilliseconds())}`;
  },
  year: (ms) => `${new Date(ms).getUTCFullYear()}-${layouts.month_day(ms)}`,
  zone: (ms) => `${layouts.year(ms + 3600000)} +0100`,
  epoch: (ms) => `${Math.floor(ms / 1000)}.${three(ms % 1000)}`,
};
const layoutNames = Object.keys(layouts);
const subscribers = Array.from({ length: 20 }, (_, i) => `00101${String(1000000000 + i)}`);
const tag = '[duri_va]';
const used = new Set();  // the subscribers the captures name

// The log text of one capture: its lines and what the test knows of them.
function capture(index) {
  const layout = layoutNames[index % layoutNames.length];
  const pid = 2000 + index, peer = 3000 + index;
  let ms = start + index * 60000;
  const lines = [];
  const truth = [];  // the UTC ms of each message, in order
  const entry = (who, priority, text) => lines.push(`${layouts[layout](ms)} ${who} ${who} ${priority} ${tag}: ${text}`);
  const send = (who, socket, line) => {
    entry(who, 'I', `[SKT][PS1:1] Tx to socket[${socket}]-fd:5, len:${line.length + 1}`);
    entry(who, 'I', `[SKT][PS1:1] Data:[${line}]`);
    truth.push(ms);
  };
  const receive = (who, socket, line) => {
    entry(who, 'I', `[SKT][PS1:1] Rx from socket[${socket}]-fd:5, len:${line.length + 1}`);
    entry(who, 'I', `[SKT][PS1:1] Data:[${line}]`);
    truth.push(ms);
  };
  const exchanges = 1 + random(12);
  for (let i = 0; i < exchanges; ++i) {
    const subscriber = subscribers[random(subscribers.length)];
    used.add(subscriber);
    send(pid, 'zu_ipsec', `ipsecattach=1,0,3,0,"epdg.example.net","${subscriber}@nai.epc.mnc001.mcc001.3gppnetwork.org",1`);
    if (random(5) === 0) {
      entry(pid, 'W', '[SKT][PS1:1] (WARNING) Tx to socket[zu_ipsec]-fd:5 failed, length should be 98, rtn: -1');
    } else if (random(4) !== 0) {
      ms += 5 + random(900);
      receive(pid, 'zu_ipsec', random(3) === 0 ? 'ipsecattach:fail' : 'ipsecattach:ok');
    }
    ms += 1 + random(40);
    entry(pid, 'I', `[MDLK][PS1:1] zu_mdlk_write end, ret:10, buf:[zusimimsi=1,"${subscriber}"](10)`);
    truth.push(ms);
    const variant = random(2) === 0 ? '+zuattach:1,"ims",3,1,5,-3' : '+zuattach:1,"ims",3,0,"a","b","c",1,2';
    entry(pid, 'I', `[MDLK][PS1:1] zu_mdlk_write end, ret:10, buf:[${variant}](10)`);
    truth.push(ms);
    ms += 1 + random(40);
    receive(peer, 'zu_ipsec', 'ipsecdpd=1,0,30');
  }
  // Some name their build, as a bug report's header does.
  const header = index % 50 === 0 ? "Build fingerprint: 'acme/kestrel/kestrel:15/AP1A/7:user/release-keys'\n" : '';
  return { layout, text: `${header}--------- beginning of main\n${lines.join('\n')}\n`, truth };
}

const captures = [];
for (let i = 0; i < 300; ++i) {
  const made = capture(i);
  const file = path.join(work, 'captures', `capture-${three(i)}.txt`);
  fs.writeFileSync(file, made.text);
  const modified = new Date(Date.UTC(2026, 5, 1));  // the year of the times that show none
  fs.utimesSync(file, modified, modified);
  captures.push({ file, ...made });
}
// 25,000 IND_ATTACH whose p5 is a number, then one whose p5 is a text.
{
  const file = path.join(work, 'captures', 'variant.txt');
  const row = (line) => `03-14 09:26:53.015  100  100 I ${tag}: [MDLK][PS1:1] zu_mdlk_write end, ret:10, buf:[${line}](10)\n`;
  fs.writeFileSync(file, row('+zuattach:1,"ims",3,1,5,-3').repeat(25000) + row('+zuattach:1,"ims",3,0,"a","b","c",1,2'));
}
const samples = ['logcat.txt', 'logcat-release.txt'].map((name) => path.join(source, 'examples', name));
const inputs = [...samples, ...captures.map((c) => c.file), path.join(work, 'captures', 'variant.txt')];

function run(args) {
  try {
    return execFileSync(zu, args, { encoding: 'utf8', maxBuffer: 1 << 30 });
  } catch (error) {
    // Exit status 1: some line did not decode; the output is whole.
    if (error.status === 1) return error.stdout;
    throw error;
  }
}

// ---- The export, loaded ---------------------------------------------------
const out = path.join(work, 'export');
run(['log', '--export', out, '-j', '4', ...inputs]);
const db = await DuckDBInstance.create(':memory:');
const sql = await db.connect();
await sql.run(fs.readFileSync(path.join(out, 'zu-log-duckdb.sql'), 'utf8'));
const rows = async (query) => (await sql.runAndReadAll(query)).getRowObjectsJS();
const one = async (query) => Object.values((await rows(query))[0])[0];

// Row counts: those of zu log's own outputs.
const json = run(['log', '--json', ...inputs]).split('\n').filter(Boolean).map((line) => JSON.parse(line));
assert.equal(await one('SELECT count(*) FROM messages'), BigInt(json.length));
assert.equal(await one('SELECT count(*) FROM captures'), BigInt(inputs.length));
assert.equal(await one('SELECT count(DISTINCT capture) FROM messages'), BigInt(inputs.length));
// --json and messages agree on seq and ts, message by message.
const byKey = new Map(json.map((o) => [`${o.file}|${o.seq}`, o]));
for (const m of await rows('SELECT c.path, m.seq, epoch_us(m.ts) AS ts, m.ts_quality FROM messages m JOIN captures c USING (capture)')) {
  const o = byKey.get(`${m.path}|${m.seq}`);
  assert.ok(o, `${m.path} ${m.seq}`);
  assert.equal(o.ts, m.ts === null ? null : Number(m.ts));
  assert.equal(o.ts_quality, m.ts_quality);
}

// Every column has the type its JSON Schema declares; ts columns are timestamps.
for (const table of ['messages', 'fields', 'pairs', 'notices', 'captures']) {
  const schema = JSON.parse(fs.readFileSync(path.join(out, `zu-log-${table}.schema.json`), 'utf8'));
  const described = await rows(`DESCRIBE ${table}`);
  assert.deepEqual(described.map((c) => c.column_name), Object.keys(schema.properties), table);
  for (const column of described) {
    const declared = [schema.properties[column.column_name].type].flat()[0];
    const expected = { string: 'VARCHAR', boolean: 'BOOLEAN', integer: /(^|_)ts$/.test(column.column_name) ? 'TIMESTAMP' : 'BIGINT' }[declared];
    assert.equal(column.column_type, expected, `${table}.${column.column_name}`);
  }
  // Every row has every column of the schema and nothing else, as the schema says.
  const folder = fs.readdirSync(out).find((name) => name.startsWith('capture='));
  for (const line of fs.readFileSync(path.join(out, folder, `${table}.jsonl`), 'utf8').split('\n').filter(Boolean)) {
    assert.deepEqual(Object.keys(JSON.parse(line)), schema.required, table);
  }
}

// The build and the device where the capture names them.
assert.equal(await one("SELECT count(*) FROM captures WHERE device = 'kestrel' AND build LIKE 'acme/kestrel/kestrel:15/%'"),
  BigInt(captures.filter((c) => c.text.startsWith('Build')).length));

// The variant: p5 a number 25,000 times, then once a text.
const variant = await rows(`SELECT count(integer_value) AS numbers, count(text_value) AS texts FROM fields f
  JOIN captures c USING (capture) WHERE c.path LIKE '%variant.txt' AND f.field = 'p5'`);
assert.deepEqual(variant, [{ numbers: 25000n, texts: 1n }]);

// ts is the true UTC time in every layout that shows a year, a zone or epoch seconds.
const times = new Map();
for (const r of await rows(`SELECT c.path, epoch_ms(ts) AS ms, ts_quality FROM messages m JOIN captures c USING (capture)
    ORDER BY c.path, seq`)) {
  if (!times.has(r.path)) times.set(r.path, []);
  times.get(r.path).push(r);
}
for (const c of captures) {
  const got = times.get(c.file);
  assert.deepEqual(got.map((r) => Number(r.ms)), c.truth, c.layout);
  const quality = { month_day: 'year_inferred', year: 'zone_assumed', zone: 'exact', epoch: 'exact' }[c.layout];
  assert.ok(got.every((r) => r.ts_quality === quality), c.layout);
}

// Failed sends: the warning after a send marks it failed.
const failures = (text) => (text.match(/failed, length should be/g) || []).length;
const warned = captures.reduce((n, c) => n + failures(c.text), 0) + failures(fs.readFileSync(samples[0], 'utf8'));
assert.equal(await one("SELECT count(*) FROM messages WHERE outcome = 'failed' AND direction = 'out'"), BigInt(warned));

// Latency percentiles by keyword: those of --summary's pairs, each computed by DuckDB alike.
// The summary lists at most 100 pairs and counts the rest, so each capture
// is summed up alone: none holds that many.
const summaries = inputs.map((input) => run(['log', '--summary', input]));
const sectionOf = (summary, title) => (summary.split(`\n${title}\n`)[1] || '').split('\n\n')[0];
const timed = summaries.flatMap((summary) => sectionOf(summary, 'Commands and their answers').split('\n'))
  .map((l) => l.match(/^\s+(?:\S+ )?pid \d+ \S+\s+(\S+)\s.* (\d+) ms$/)).filter(Boolean);
await sql.run('CREATE TABLE summary_pairs (keyword VARCHAR, ms BIGINT)');
const appender = await sql.createAppender('summary_pairs');
for (const [, keyword, ms] of timed) {
  appender.appendVarchar(keyword);
  appender.appendBigInt(BigInt(ms));
  appender.endRow();
}
appender.closeSync();
const percentiles = (table, ms) => `SELECT keyword, count(*) AS n, ${[0.5, 0.9, 0.99].map((q, i) =>
  `quantile_disc(${ms}, ${q}) AS p${i}`).join(', ')} FROM ${table} GROUP BY keyword ORDER BY keyword`;
const fromSummary = await rows(percentiles('summary_pairs', 'ms'));
const fromPairs = await rows(percentiles('(SELECT * FROM pairs WHERE latency_us IS NOT NULL)',
  'CAST(floor(latency_us / 1000 + 0.5) AS BIGINT)'));
assert.ok(fromSummary.length > 0);
assert.deepEqual(fromPairs, fromSummary);
const waiting = summaries.reduce((n, summary) =>
  n + sectionOf(summary, 'Commands without an answer in the log').split('\n').filter(Boolean).length, 0);
assert.equal(await one('SELECT count(*) FROM pairs WHERE unanswered'), BigInt(waiting));

// ---- Redacted --------------------------------------------------------------
const key = path.join(work, 'key');
fs.writeFileSync(key, 'a key of the lab, not shown anywhere');
const redacted = path.join(work, 'redacted');
run(['log', '--export', redacted, '--redact', key, '-j', '4', ...inputs]);
const clear = [...subscribers, '0001010123456789'];
const everything = [];
for (const folder of fs.readdirSync(redacted)) {
  const full = path.join(redacted, folder);
  if (fs.statSync(full).isDirectory()) for (const file of fs.readdirSync(full)) everything.push(fs.readFileSync(path.join(full, file), 'utf8'));
}
for (const view of [[], ['--json'], ['--summary']]) everything.push(run(['log', '--redact', key, ...view, ...inputs]));
for (const text of everything) {
  for (const value of clear) assert.ok(!text.includes(value), `${value} in clear`);
}
assert.ok(!everything.some((text) => text.includes('a key of the lab')));
// The same subscriber has one token in every capture: they still join.
const db2 = await (await DuckDBInstance.create(':memory:')).connect();
await db2.run(fs.readFileSync(path.join(redacted, 'zu-log-duckdb.sql'), 'utf8'));
const joined = (await db2.runAndReadAll(`SELECT text_value, count(DISTINCT capture) AS captures FROM fields
  JOIN messages USING (capture, seq) WHERE name = 'CMD_SIMIMSI' AND field = 'p2' AND NOT masked
  GROUP BY text_value ORDER BY text_value`)).getRowObjectsJS();
assert.equal(joined.length, used.size);
assert.ok(joined.every((r) => /^h:[0-9a-f]{32}$/.test(r.text_value) && r.captures > 1));
console.log(`${inputs.length} captures, ${json.length} messages, ${timed.length} timed pairs: all checks hold`);
