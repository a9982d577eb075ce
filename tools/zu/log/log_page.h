// The fixed parts of zu log --html's page: its head, style and the table's
// header, then its script. Everything the page needs is inside it.
#pragma once

#include <string_view>

namespace zu::tool {

// Ends inside the open tbody, so rows can be appended as they come; write_tail closes the table,
// main and the rest. The summary is written after the messages because it is known last, and the
// flex order in the style lifts it above them on screen. The content policy allows inline style
// and script only, so an outside font, image or script added here would be blocked. The ids are
// looked up by kPageScript, and the eight headers must match the cells HtmlSink::message writes.
// The classes out and in colour the direction cell, whose class is the direction's name.
inline constexpr std::string_view kPageHead = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<title>zu log report</title>
<style>
body{font-family:'DejaVu Sans',sans-serif;font-size:13px;margin:16px;color:#1a1a1a}
main{display:flex;flex-direction:column;gap:8px}
#pages{order:0}#summary{order:1}#messages{order:2}#diagram{order:3}
h1{font-size:18px;margin:0}h2{font-size:15px;margin:12px 0 6px}
pre,td,input,#detail{font-family:'DejaVu Sans Mono',monospace;font-size:12px}
pre{background:#f6f6f6;padding:8px;overflow-x:auto}
form{display:flex;gap:12px;flex-wrap:wrap;align-items:center;margin-bottom:6px}
input{width:14em}
table{border-collapse:collapse;width:100%}
th{text-align:left;background:#e8eef6;position:sticky;top:0}
td,th{padding:2px 6px;border-bottom:1px solid #e4e4e4;white-space:nowrap}
td:last-child{white-space:normal;word-break:break-all}
tr.msg{cursor:pointer}tr.msg:hover{background:#f1f5fb}tr.selected{background:#dde8f7}
td.out{color:#1f5aa6}td.in{color:#7a4fa0}td.ok{color:#1e7b34}td.fail{color:#b3261e;font-weight:bold}
td.n{color:#888;text-align:right}
tr.failed td{color:#b3261e}tr.drop td{color:#8a4b00;background:#fff4dc}
.what{color:#555;margin:4px 0}
#detail{border:1px solid #7d93ad;background:#fbfcfe;padding:8px;margin:6px 0}
#detail table{width:auto}#detail td:first-child{color:#555}
#detail h3{font-size:13px;margin:6px 0}
.drawing{overflow-x:auto}
</style></head>
<body><main>
<h1>zu log report</h1>
<section id="messages"><h2>Messages</h2>
<form id="filter" onsubmit="return false">
<label>type <input id="f-type" placeholder="RSP_* CMD_ATTACH"></label>
<label>pid <input id="f-pid" placeholder="1503 1610"></label>
<label>channel <input id="f-channel" placeholder="modem zu_*"></label>
<label>text <input id="f-text" placeholder="any text of the row"></label>
<span id="shown" class="what"></span>
</form>
<div id="detail" hidden></div>
<table id="timeline"><thead><tr><th>#</th><th>time</th><th>file:line</th><th>pid</th><th>channel</th><th>dir</th><th>type</th><th>fields</th></tr></thead>
<tbody>
)html";

// Must come last in the page, since it reads the rows, nav and pairs as soon as it runs. Pairs are
// stored both ways, so either row finds its partner; a partner on another page is linked by file,
// number 5001 giving index floor(5000 / 5000) = 1. Type and channel words are anchored,
// case-sensitive patterns in which only * is special, pids must be equal, and text is searched for
// in any case. Failed rows are marked before the first apply(), so the text filter finds
// "(failed)". Log text is set through textContent, so it is shown and not parsed as markup.
inline constexpr std::string_view kPageScript = R"html(<script>
(function () {
  'use strict';
  const rows = Array.from(document.querySelectorAll('#timeline tr.msg'));
  const byNumber = new Map(rows.map((row) => [row.dataset.n, row]));
  const nav = document.getElementById('pages');
  const pageSize = Number(nav.dataset.pageSize);
  const pageFiles = nav.dataset.pages.split(' ');
  const partner = new Map();
  for (const pair of document.getElementById('pairs').textContent.trim().split('\n')) {
    const [command, answer] = pair.split(' ');
    if (!answer) continue;
    partner.set(command, answer);
    partner.set(answer, command);
  }
  // Messages that failed: marked, with what says so.
  for (const row of document.querySelectorAll('tr.msg.failed')) {
    row.title = row.dataset.warning;
    row.cells[6].textContent = '\u2717 ' + row.cells[6].textContent + ' (failed)';
  }
  const inputs = {};
  for (const name of ['type', 'pid', 'channel', 'text']) inputs[name] = document.getElementById('f-' + name);

  // Words of an input; a word with * matches as a pattern.
  function words(input) { return input.value.trim().split(/[\s,]+/).filter((w) => w); }
  function pattern(word) {
    const parts = word.split('*').map((p) => p.replace(/[.+?^${}()|[\]\\]/g, '\\$&'));
    return new RegExp('^' + parts.join('.*') + '$');
  }
  function anyMatch(list, value) { return list.length === 0 || list.some((re) => re.test(value)); }

  function apply() {
    const types = words(inputs.type).map(pattern);
    const pids = words(inputs.pid);
    const channels = words(inputs.channel).map(pattern);
    const text = inputs.text.value.trim().toLowerCase();
    let shown = 0;
    for (const row of rows) {
      const keep = anyMatch(types, row.dataset.type) && (pids.length === 0 || pids.includes(row.dataset.pid)) &&
                   anyMatch(channels, row.dataset.channel) && (!text || row.textContent.toLowerCase().includes(text));
      row.hidden = !keep;
      if (keep) ++shown;
    }
    document.getElementById('shown').textContent = shown + ' of ' + rows.length + ' messages shown';
  }

  function cellRow(table, name, value) {
    const tr = table.insertRow();
    tr.insertCell().textContent = name;
    tr.insertCell().textContent = typeof value === 'string' ? value : JSON.stringify(value);
  }
  // The message in row and its fields, as a table.
  function describe(row, title) {
    const data = row.dataset;
    const cells = row.cells;
    const box = document.createElement('div');
    const heading = document.createElement('h3');
    heading.textContent = title + ' #' + data.n + ': ' + (data.type || cells[6].textContent) +
                          (cells[1].textContent ? ' at ' + cells[1].textContent : '');
    box.append(heading);
    const table = document.createElement('table');
    table.className = 'fields';
    cellRow(table, 'file:line', cells[2].textContent);
    cellRow(table, 'pid', data.pid || '-');
    cellRow(table, 'tid', data.tid || '-');
    cellRow(table, 'channel', data.channel || '-');
    cellRow(table, 'direction', cells[5].textContent || '-');
    cellRow(table, 'line', data.line);
    if (data.warning) cellRow(table, 'failed', data.warning);
    if (!data.fields) cellRow(table, 'decoded', cells[7].textContent);
    const hidden = (data.hidden || '').split(' ');
    for (const [name, value] of Object.entries(JSON.parse(data.fields || '{}')))
      cellRow(table, name, value === null && hidden.includes(name) ? '*** (masked)' : value);
    box.append(table);
    return box;
  }
  function note(text, link) {
    const p = document.createElement('p');
    p.className = 'what';
    p.textContent = text;
    if (link) {
      const a = document.createElement('a');
      a.href = link.href;
      a.textContent = link.text;
      p.append(' ', a);
    }
    return p;
  }

  function show(row) {
    for (const other of rows) other.classList.remove('selected');
    row.classList.add('selected');
    const detail = document.getElementById('detail');
    const kind = row.dataset.kind;
    detail.replaceChildren(describe(row, 'message'));
    const number = partner.get(row.dataset.n);
    const other = byNumber.get(number);
    const what = kind === 'response' ? 'its command' : 'its answer';
    if (other) {
      detail.append(describe(other, what));
    } else if (number) {
      const file = pageFiles[Math.floor((Number(number) - 1) / pageSize)];
      detail.append(note(what + ' is #' + number + ', on another page:', {href: file + '#show=' + number, text: file}));
    } else if (kind === 'command' || kind === 'response') {
      detail.append(note(kind === 'command' ? 'No answer in the log.' : 'No command for it in the log.'));
    }
    detail.hidden = false;
  }

  for (const input of Object.values(inputs)) input.addEventListener('input', apply);
  document.getElementById('timeline').addEventListener('click', (event) => {
    const row = event.target.closest('tr.msg');
    if (row) show(row);
  });
  // A link may carry a filter and a row to show: #type=RSP_*&pid=1503&show=12
  const asked = new URLSearchParams(location.hash.slice(1));
  for (const name of Object.keys(inputs)) if (asked.has(name)) inputs[name].value = asked.get(name);
  apply();
  const wanted = byNumber.get(asked.get('show'));
  if (wanted) {
    wanted.click();
    wanted.scrollIntoView({block: 'center'});
  }
})();
</script>
</body></html>
)html";

}  // namespace zu::tool
