// SPDX-License-Identifier: MIT
// The page at the edges people reach, in headless chromium, the page copied alone into an empty
// folder: plot labels at the largest doubles; 600,000 rejected lines and a two-column CSV with
// the browser's memory measured; text that is not valid UTF-16; the page served over HTTP (no
// request but the page's own) and under a Content-Security-Policy that forbids WebAssembly;
// memory refused for a long line; the field kept over a reload, links of at most 32 KiB, Back
// and Forward; the focus after Stop, long messages and long lines on a narrow screen. Digits are
// compared byte for byte with the native program's; any script error fails.
// Usage: NODE_PATH=<dir with puppeteer-core> node tests/web/edge_test.cjs PAGE NATIVE_PROGRAM
"use strict";
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { native, launch, openPage, load, shown, evaluation } = require("./browser.cjs");

const [pageSource, program] = process.argv.slice(2);
const prompt = "\nArgument x: ";
const root = path.resolve(__dirname, "../..");

// The page alone in a folder of its own: nothing beside it to fetch.
const folder = fs.mkdtempSync(path.join(os.tmpdir(), "dawson-page-"));
const pageFile = path.join(folder, "dawson.html");
fs.copyFileSync(pageSource, pageFile);

// The native program's reports and messages in the order it writes them, both streams into one
// pipe, without its banner and prompts: what Copy report must give.
function nativeTranscript(input) {
  const run = spawnSync("sh", ["-c", '"$0" 2>&1', program],
                        { input, maxBuffer: 1 << 30, encoding: "latin1" });
  assert.equal(run.status, 0);
  return run.stdout.split(prompt).slice(1).join("").slice(0, -1);
}

// The native program on bytes (not text): its reports and messages, as browser.cjs's native().
function nativeBytes(bytes) {
  const run = spawnSync(program, { input: Buffer.concat([bytes, Buffer.from("\n")]),
                                   maxBuffer: 1 << 30 });
  assert.equal(run.status, 0);
  const reports = run.stdout.toString("latin1").split(prompt).slice(1).join("");
  return { report: reports.slice(0, -1), messages: run.stderr.toString("latin1") };
}

function same(got, want, what) {
  assert.ok(got.report === want.report, `${what}: the report differs from the native program's`);
  assert.ok(got.messages === want.messages, `${what}: the messages differ from the native ones`);
}

// The same, where the page shows the first 100 messages only.
function shownBounded(got, want, what) {
  const first = want.messages.split("\n").slice(0, 100).join("\n");
  same(got, { report: want.report, messages: first + (first === "" ? "" : "\n") }, what);
}

async function setField(page, text) {
  await page.evaluate(value => {
    const field = document.getElementById("line");
    field.value = value;
    field.dispatchEvent(new Event("input"));
    field.focus();
  }, text);
}

async function enter(page) {
  await page.focus("#line");
  return evaluation(page, () => page.keyboard.press("Enter"));
}

// Resident memory of the browser's processes from /proc, summed.
function browserMemory(browser) {
  const parents = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch (error) {
      // gone meanwhile
    }
  }
  const tree = new Set([browser.process().pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, parent] of parents) {
      if (tree.has(parent) && !tree.has(pid)) {
        tree.add(pid);
        grown = true;
      }
    }
  }
  let resident = 0;
  for (const pid of tree) {
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
      resident += 1024 * Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    } catch (error) {
      // gone meanwhile
    }
  }
  return resident;
}

// The most the browser's processes held while `act` ran, sampled every 50 ms.
async function peakMemory(browser, act) {
  let peak = browserMemory(browser);
  const sampler = setInterval(() => { peak = Math.max(peak, browserMemory(browser)); }, 50);
  try {
    const result = await act();
    return { result, peak: Math.max(peak, browserMemory(browser)) };
  } finally {
    clearInterval(sampler);
  }
}

const megabytes = bytes => `${(bytes / 1e6).toFixed(0)} MB`;

// What Copy report took, read from the clipboard the page wrote to.
async function copiedReport(page) {
  await page.evaluate(() => { document.getElementById("copied").textContent = ""; });
  await page.click("#copy-report");
  await page.waitForFunction(() => document.getElementById("copied").textContent !== "");
  return page.evaluate(() => window.copiedText);
}

// The clipboard as the page sees it: what it writes is kept for the test to read.
function recordClipboard() {
  Object.defineProperty(navigator, "clipboard", {
    value: { writeText: async text => { window.copiedText = text; } },
  });
}

async function plotLabels(browser, errors) {
  // Source of the expected texts: the interval is [x/2, 3x/2] cut at the largest double
  // (1.7976931348623157e308), written by hand to 4 digits, cut rather than rounded up past it;
  // the argument as the shortest decimal that reads back to it.
  const cases = [
    ["1.7976931348623157e308", "8.988e307", "1.797e308", "1.7976931348623157e308"],
    ["-1.7976931348623157e308", "-1.797e308", "-8.988e307", "-1.7976931348623157e308"],
    ["1.2e308", "6e307", "1.797e308", "1.2e308"],
    ["-1.2e308", "-1.797e308", "-6e307", "-1.2e308"],
    ["1e17", "5e16", "1.5e17", "1e17"],
    ["3.999999", "2", "6", "3.999999"],
    ["5e-324", "-2", "2", "5e-324"],
    ["123456.7", "61730", "185200", "123456.7"],
  ];
  const page = await openPage(browser, errors);
  for (const [x, low, high, written] of cases) {
    await load(page, pageFile, `?x=${x}`);
    same(await shown(page), native(program, x), `?x=${x}`);
    const { labels, caption, ends } = await page.evaluate(() => {
      const plot = document.getElementById("plot");
      const ts = plot.dataset.t.split(" ").map(Number);
      return { labels: [...plot.querySelectorAll("text.tick-x")].map(text => text.textContent),
               caption: document.getElementById("caption").textContent,
               ends: [ts[0], ts[ts.length - 1]] };
    });
    assert.ok(!/Infinity|NaN/.test(labels.join(" ") + caption), `${x}: ${labels} / ${caption}`);
    assert.ok(caption.includes(`for x from ${low} to ${high} (the dotted line: x = ${written})`),
              `${x}: ${caption}`);
    assert.equal(labels[0], low, `${x}: first label`);
    assert.equal(labels[labels.length - 1], high, `${x}: last label`);
    for (const label of labels) {
      assert.match(label, /^-?\d+(\.\d+)?(e-?\d+)?$/, `${x}: label ${label}`);
      const value = Number(label);
      assert.ok(Number.isFinite(value), `${x}: label ${label}`);
      // Within four digits of the interval, and never past its ends' magnitude.
      const span = ends[1] - ends[0];
      assert.ok(value >= ends[0] - 1e-3 * span && value <= ends[1] + 1e-3 * span,
                `${x}: label ${label} outside [${ends}]`);
    }
  }
  await page.close();
}

// Many lines, measured: the first 100 messages shown and the rest counted, Copy report all of
// them in the console's order, the browser's growth bounded; then Stop while it runs.
async function manyLines(errors) {
  const csv = Array.from({ length: 200000 }, (_, i) => `${(i % 1000) / 100},${i}`).join("\n");
  const browser = await launch();
  try {
    const page = await openPage(browser, errors);
    await page.evaluateOnNewDocument(recordClipboard);
    await load(page, pageFile);
    for (const [what, line, limit] of [
      ["600,000 lines of x", "x\n".repeat(599999) + "x", 1.5e9],
      ["a 200,000-row CSV of two columns", csv, 1.5e9],
    ]) {
      // Chromium's own text field takes much for many lines (about 2 GB for 600,000 lines of a
      // letter, with no script on the page): measured apart from what the evaluation takes.
      const empty = browserMemory(browser);
      await setField(page, line);
      await page.evaluate(() => new Promise(resolve => requestAnimationFrame(resolve)));
      const filled = browserMemory(browser);
      // The progress line as it changes, to tell how often the page shows it.
      await page.evaluate(() => {
        window.progressTimes = [];
        new MutationObserver(() => window.progressTimes.push(performance.now()))
            .observe(document.getElementById("progress-text"), { childList: true });
      });
      const started = Date.now();
      const { result: now, peak } = await peakMemory(browser, () => enter(page));
      const seconds = (Date.now() - started) / 1000;
      const expected = native(program, line);
      shownBounded(now, expected, what);
      const messageLines = expected.messages.split("\n");
      const more = await page.evaluate(() => document.getElementById("more-messages").textContent);
      const hidden = messageLines.length - 1 - 100;
      assert.ok(more.includes(`${hidden.toLocaleString("en")} more messages`), more);
      assert.ok((await copiedReport(page)) === nativeTranscript(line),
                `${what}: Copy report is not the console's output`);
      const gaps = await page.evaluate(() => window.progressTimes.slice(1)
          .map((t, i) => t - window.progressTimes[i]));
      const growth = peak - filled;
      console.log(`${what}: evaluated in ${seconds.toFixed(1)} s, the browser's processes ` +
                  `${megabytes(peak - filled)} more at most (the field holding the text took ` +
                  `${megabytes(filled - empty)}); progress shown ${gaps.length + 1} times, at ` +
                  `most ${Math.max(0, ...gaps).toFixed(0)} ms apart`);
      assert.ok(growth < limit, `${what}: the browser grew by ${megabytes(growth)}`);
      await setField(page, "");
      await enter(page);
    }

    // Stop by keyboard while the CSV is read: it stops, and the focus stays on a control; the
    // same line then evaluates whole.
    await setField(page, csv);
    await page.keyboard.press("Enter");
    await page.waitForSelector("#stop:not([hidden])", { timeout: 60000 });
    await page.focus("#stop");
    const now = await evaluation(page, () => page.keyboard.press("Enter"));
    assert.match(now.status, /^Stopped after [\d,]+ numbers/);
    const focused = await page.evaluate(() => document.activeElement.id);
    assert.equal(focused, "line", "the focus after Stop");
    shownBounded(await enter(page), native(program, csv), "the CSV after Stop");
    await page.close();
  } finally {
    await browser.close();
  }
}

async function oddText(browser, errors) {
  const page = await openPage(browser, errors);
  await load(page, pageFile);
  // Source: the native program on the bytes the page reads a lone surrogate as, ED A0 80 for
  // U+D800 (its code point in UTF-8's form), and on the same line with a line end after it.
  const surrogate = Buffer.from([0xED, 0xA0, 0x80]);
  for (const [line, bytes] of [
    ["1 \uD800 2", Buffer.concat([Buffer.from("1 "), surrogate, Buffer.from(" 2")])],
    ["1 \uD800\n2", Buffer.concat([Buffer.from("1 "), surrogate, Buffer.from("\n2")])],
    ["\uDFFF1 😀 3", Buffer.concat([Buffer.from([0xED, 0xBF, 0xBF]), Buffer.from("1 😀 3")])],
  ]) {
    await setField(page, line);
    const now = await enter(page);
    same(now, nativeBytes(bytes), JSON.stringify(line));
    assert.match(now.status, /lone surrogate/, JSON.stringify(line));
    // The address holds it, and gives it back.
    await page.reload();
    await page.waitForSelector("body[data-ready=true]");
    const again = await shown(page);
    assert.equal(again.field, line, `${JSON.stringify(line)} in the address`);
    same(again, now, `${JSON.stringify(line)} after a reload`);
  }
  // "1 \uD800\n2" evaluates 1 and 2.
  await setField(page, "1 \uD800\n2");
  const now = await enter(page);
  assert.equal(now.report, native(program, "1 2").report);
  await page.close();
}

// Served over HTTP: no console error and no request but the page's; the icon the project's own.
// Then under a Content-Security-Policy that forbids WebAssembly: a message that says so.
async function served(browser, errors) {
  const requested = [];
  const server = http.createServer((request, response) => {
    requested.push(request.url);
    const headers = { "Content-Type": "text/html; charset=utf-8" };
    if (request.url.startsWith("/strict/")) {
      headers["Content-Security-Policy"] = "script-src 'unsafe-inline'";
    }
    if (!/^\/(strict\/)?dawson\.html(\?|$)/.test(request.url)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, headers).end(fs.readFileSync(pageFile));
  });
  await new Promise(resolve => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  try {
    let page = await openPage(browser, errors);
    await page.goto(`${origin}/dawson.html?x=1`);
    await page.waitForSelector("body[data-ready=true]");
    same(await shown(page), native(program, "1"), "over HTTP");
    const icon = await page.evaluate(() => document.querySelector("link[rel=icon]").href);
    const prefix = "data:image/svg+xml;base64,";
    assert.ok(icon.startsWith(prefix), icon.slice(0, 40));
    assert.ok(Buffer.from(icon.slice(prefix.length), "base64")
                  .equals(fs.readFileSync(path.join(root, "assets/dawson.svg"))),
              "the page's icon is not assets/dawson.svg");
    await new Promise(resolve => setTimeout(resolve, 500));  // for a late icon request
    assert.deepEqual(requested, ["/dawson.html?x=1"]);
    await page.close();

    // The policy's own report of the refusal is chromium's console error: expected here.
    const refused = [];
    page = await openPage(browser, refused);
    await page.goto(`${origin}/strict/dawson.html?x=1`);
    await page.waitForSelector("body[data-ready=true]");
    const now = await shown(page);
    assert.equal(now.status, "The page cannot start here: it needs WebAssembly to be allowed, " +
                             "and this server's Content-Security-Policy forbids it.");
    assert.ok(refused.every(error => /^console error: .*(unsafe-eval|Content Security)/.test(error)),
              refused.join("\n"));
    await page.close();
  } finally {
    server.close();
  }
}

// Memory that cannot grow: the heap stays at its first 16 MiB, so the line's own allocation is
// refused (malloc gives no memory) and the page must say so without writing anywhere; the module
// goes on and evaluates exactly. (A line of 8 MB now fits in those 16 MiB.)
async function memoryRefused(browser, errors) {
  const page = await openPage(browser, errors);
  await page.evaluateOnNewDocument(() => {
    WebAssembly.Memory.prototype.grow = function refuse() { throw new RangeError("no memory"); };
  });
  await load(page, pageFile, "?x=3");
  for (const megabytes of [12, 20]) {
    await setField(page, "1 ".repeat(megabytes * 500000));
    let now = await enter(page);
    assert.match(now.status, /^Not enough memory for this line: the browser does not give the page the \d+ MB it needs/,
                 `${megabytes} MB`);
    assert.equal(now.report, "");
    await setField(page, "1 2 3");
    now = await enter(page);
    same(now, native(program, "1 2 3"), `1 2 3 after ${megabytes} MB refused`);
    assert.equal(now.status, "");
  }
  await page.close();
}

// The field kept over a reload; links of at most 32 KiB; Back and Forward between lines.
async function kept(browser, errors) {
  const page = await openPage(browser, errors);
  await page.evaluateOnNewDocument(recordClipboard);
  await load(page, pageFile);
  // 30,000 numbers (about 300 KB): evaluated, too long for a link, still there after a reload.
  const numbers = Array.from({ length: 30000 }, (_, i) => `${i}.${i % 7}e${i % 40 - 20}`).join(" ");
  await setField(page, numbers);
  let now = await enter(page);
  same(now, native(program, numbers), "30,000 numbers");
  assert.equal(now.search, "");
  await page.click("#copy-link");
  assert.match(await page.evaluate(() => document.getElementById("copied").textContent),
               /too long for a link/);
  await page.reload();
  await page.waitForSelector("body[data-ready=true]");
  now = await shown(page);
  assert.equal(now.field, numbers, "30,000 numbers after a reload");
  same(now, native(program, numbers), "30,000 numbers after a reload");

  // Typed and never evaluated: kept too.
  await setField(page, "4 5 typed");
  await page.reload();
  await page.waitForSelector("body[data-ready=true]");
  assert.equal((await shown(page)).field, "4 5 typed");

  // A line whose address is 32 KiB or less is linked, a longer one is not.
  const base = await page.evaluate(() => window.location.href.replace(/[?#].*$/, ""));
  const fits = "1".repeat(32768 - base.length - 3);
  await setField(page, fits);
  now = await enter(page);
  assert.equal(now.search, `?x=${fits}`);
  await page.click("#copy-link");
  await page.waitForFunction(() => document.getElementById("copied").textContent !== "");
  assert.equal(await page.evaluate(() => window.copiedText), base + `?x=${fits}`);
  await setField(page, fits + "1");
  now = await enter(page);
  assert.equal(now.search, "");

  // Back and Forward move between the lines evaluated.
  for (const line of ["1", "2", "3"]) {
    await setField(page, line);
    await enter(page);
  }
  for (const [move, line] of [["goBack", "2"], ["goBack", "1"], ["goForward", "2"]]) {
    now = await evaluation(page, () => page[move]());
    assert.equal(now.field, line, `${move} to ${line}`);
    assert.equal(now.search, `?x=${line}`);
    same(now, native(program, line), `${move} to ${line}`);
  }
  await page.close();
}

// On a 320 px screen: a long message wraps, a long line of one row shows as several.
async function narrow(browser, errors) {
  const page = await openPage(browser, errors, { width: 320, height: 800 });
  await load(page, pageFile);
  const line = `1 ${"\u00e9".repeat(20)} 2`;
  await setField(page, line);
  same(await enter(page), native(program, line), "a long message");
  const layout = await page.evaluate(() => {
    const messages = document.getElementById("messages"), field = document.getElementById("line");
    field.value = "123456789 ".repeat(30);
    field.dispatchEvent(new Event("input"));
    return { scroll: messages.scrollWidth, width: messages.clientWidth,
             page: document.documentElement.scrollWidth, field: field.clientHeight,
             lineHeight: parseFloat(getComputedStyle(field).lineHeight) };
  });
  assert.ok(layout.scroll <= layout.width && layout.page <= 320,
            `messages ${layout.scroll} px wide in ${layout.width} px`);
  assert.ok(layout.field > 3 * layout.lineHeight, `the field is ${layout.field} px high`);
  await page.close();
}

async function main() {
  const errors = [];
  const browser = await launch();
  try {
    await plotLabels(browser, errors);
    await oddText(browser, errors);
    await served(browser, errors);
    await memoryRefused(browser, errors);
    await kept(browser, errors);
    await narrow(browser, errors);
  } finally {
    await browser.close();
  }
  await manyLines(errors);
  assert.deepEqual(errors, []);
  fs.rmSync(folder, { recursive: true });
  console.log("page at its edges: labels finite at the largest doubles, many rejected lines " +
              "bounded, lone surrogates read as bytes, no request but the page, memory refused " +
              "with a message, input kept, Back and Forward; no script error");
}

// Bounded: a hung browser fails the test instead of holding CI.
setTimeout(() => {
  console.error("edge_test: no result after 10 minutes");
  process.exit(1);
}, 600000).unref();

main().catch(error => {
  console.error(error);
  process.exit(1);
});
