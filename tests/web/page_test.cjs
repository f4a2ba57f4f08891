// SPDX-License-Identifier: MIT
// The page under what people and links give it, in headless chromium: a line of 10^5 numbers in
// the address and one of 10 MB typed in, the largest doubles, line ends and plus signs in the
// address, a stopped evaluation, a browser without WebAssembly; the plot read back as numbers
// and checked against the relative errors computed from the reports' own digits; narrow screens
// and the dark scheme. Every check fails on any console error or script error.
// Usage: NODE_PATH=<dir with puppeteer-core> node tests/web/page_test.cjs PAGE NATIVE_PROGRAM
"use strict";
const assert = require("node:assert/strict");
const { native, launch, openPage, load, shown, evaluation } = require("./browser.cjs");

const [pageFile, program] = process.argv.slice(2);
const orders = ["F5", "F4", "F3", "F2", "F1"];

// 10^5 arguments of every magnitude, short enough that the address stays below chromium's
// limit of 2 MiB.
function manyNumbers() {
  let seed = 21;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const words = [];
  for (let i = 0; i < 100000; i += 1) {
    words.push(i % 2 ? `${1 + Math.floor(next() * 9999)}e${Math.floor(next() * 631) - 320}`
                     : (18 * next() - 9).toPrecision(5));
  }
  return words.join(" ");
}

async function setField(page, text) {
  await page.evaluate(value => {
    const field = document.getElementById("line");
    field.value = value;
    field.focus();
  }, text);
}

async function enter(page) {
  await page.focus("#line");
  return evaluation(page, () => page.keyboard.press("Enter"));
}

function same(got, want, what) {
  assert.ok(got.report === want.report, `${what}: the report differs from the native program's`);
  assert.equal(got.messages, want.messages, `${what}: the messages differ`);
}

// What the plot shows, in its own coordinates and styles.
function plotData(page) {
  return page.evaluate(() => {
    const plot = document.getElementById("plot");
    const frame = plot.querySelector("rect.frame");
    const style = node => {
      const computed = getComputedStyle(node);
      return `${computed.stroke} / ${computed.strokeDasharray}`;
    };
    return {
      ts: plot.dataset.t.split(" ").map(Number),
      frame: { x: Number(frame.getAttribute("x")), width: Number(frame.getAttribute("width")) },
      grid: [...plot.querySelectorAll("line.grid")].map(line => Number(line.getAttribute("y1"))),
      ticks: [...plot.querySelectorAll("text.tick-y")].map(text => text.textContent),
      legend: [...plot.querySelectorAll("g.legend")].map(entry => ({
        label: entry.querySelector("text").textContent, style: style(entry.querySelector("line")),
      })),
      curves: [...plot.querySelectorAll("path")].map(path => ({
        style: style(path), d: path.getAttribute("d"),
      })),
      caption: document.getElementById("caption").textContent,
      fontPixels: Math.min(...[...plot.querySelectorAll("text")].map(text =>
          parseFloat(getComputedStyle(text).fontSize) *
          plot.getBoundingClientRect().width / plot.viewBox.baseVal.width)),
    };
  });
}

// The plotted points against |Fn(x) − F(x)| / |F(x)| from the native program's reports for the
// plotted abscissae: a printed approximation is within half a unit of its 6th digit of the
// value, so each error is known within that; a point must lie in that band on the log10 scale.
function checkPlot(data) {
  assert.equal(data.ts.length, 241);
  // The y axis: gridlines labelled 1e<d>, evenly spaced in d.
  const decades = data.ticks.map(text => {
    const match = /^1e(-?\d+)$/.exec(text);
    assert.ok(match, `tick label ${text}`);
    return Number(match[1]);
  });
  assert.ok(decades.length >= 2);
  const [y0, y1] = [data.grid[0], data.grid[data.grid.length - 1]];
  const [d0, d1] = [decades[0], decades[decades.length - 1]];
  const log10At = y => d0 + (d1 - d0) * (y - y0) / (y1 - y0);
  decades.forEach((d, i) => assert.ok(Math.abs(log10At(data.grid[i]) - d) < 0.01));
  const bottom = Math.min(...decades);

  const run = native(program, data.ts.map(String).join(" "));
  const lines = run.report.split("\n");
  const value = line => Number(line.slice(7));
  const errors = data.ts.map((t, i) => {
    const reference = value(lines[7 * i]);
    return orders.map((name, k) => {
      const line = lines[7 * i + 2 + k];
      assert.ok(line.startsWith(`${name}(x)= `));
      const approximation = value(line);
      const half = 0.5 * 10 ** (Math.floor(Math.log10(Math.abs(approximation))) - 5);
      return { error: Math.abs(approximation - reference) / Math.abs(reference),
               tolerance: half / Math.abs(reference) };
    });
  });

  assert.deepEqual(data.legend.map(entry => entry.label), orders.map(name => `${name}(x)`));
  let tight = 0;
  data.legend.forEach((entry, k) => {
    const matching = data.curves.filter(curve => curve.style === entry.style);
    assert.equal(matching.length, 1, `one curve drawn as the legend shows ${entry.label}`);
    const points = [...matching[0].d.matchAll(/[ML](-?[\d.]+),(-?[\d.]+)/g)];
    assert.ok(points.length >= 200, `${entry.label}: ${points.length} points`);
    for (const [, px, py] of points) {
      const position = (Number(px) - data.frame.x) / data.frame.width * (data.ts.length - 1);
      const i = Math.round(position);
      assert.ok(Math.abs(position - i) < 0.01, "a point between the samples");
      const { error, tolerance } = errors[i][k];
      const low = Math.max(error > tolerance ? Math.log10(error - tolerance) : -Infinity, bottom);
      const high = Math.max(Math.log10(error + tolerance), bottom);
      const plotted = log10At(Number(py));
      assert.ok(plotted >= low - 0.02 && plotted <= high + 0.02,
                `${entry.label} at x = ${data.ts[i]}: plotted 1e${plotted.toFixed(3)}, ` +
                `the reports give ${error} ± ${tolerance}`);
      if (high - low < 0.05) tight += 1;
    }
  });
  return tight;
}

async function main() {
  const errors = [];
  const browser = await launch();
  try {
    // 10^5 numbers in the address: the same reports as the native program's, the field holding
    // the line, a short summary for screen readers.
    const line = manyNumbers();
    const expected = native(program, line);
    let page = await openPage(browser, errors);
    await load(page, pageFile, `?x=${encodeURIComponent(line)}`);
    let now = await shown(page);
    same(now, expected, "10^5 numbers in the address");
    assert.equal(now.field, line);
    const reader = await page.evaluate(() => ({
      summary: document.getElementById("summary").textContent,
      live: document.getElementById("report").getAttribute("aria-live"),
    }));
    assert.ok(reader.summary.startsWith("100,000 numbers evaluated"), reader.summary);
    assert.ok(reader.summary.length < 200 && reader.live === null);

    // The same line typed in, stopped on the way: the reports so far, and a message.
    await setField(page, line);
    await page.keyboard.press("Enter");
    await page.waitForSelector("#stop:not([hidden])", { timeout: 60000 });
    now = await evaluation(page, () => page.click("#stop"));
    assert.match(now.status, /^Stopped after [\d,]+ numbers/);
    assert.ok(now.report.length < expected.report.length &&
              expected.report.startsWith(now.report), "the reports before the stop");
    await page.close();

    // A 10 MB line of text, then 2: its message, then the report of 2 alone.
    page = await openPage(browser, errors);
    await load(page, pageFile);
    const long = "x".repeat(10 * 1000 * 1000);
    await setField(page, long);
    same(await enter(page), native(program, long), "a 10 MB line");
    await setField(page, "2");
    now = await enter(page);
    same(now, native(program, "2"), "2 after a 10 MB line");
    assert.equal(now.search, "?x=2");
    assert.equal(await page.title(), "F(2) — Dawson integral");
    await page.close();

    // Line ends and plus signs in the address; Enter evaluates the field as it stands.
    page = await openPage(browser, errors);
    await load(page, pageFile, "?x=1%0A2");
    now = await shown(page);
    same(now, native(program, "1\n2"), "?x=1%0A2");
    assert.equal(now.field, "1\n2");
    await page.focus("#line");
    now = await enter(page);
    same(now, native(program, "1\n2"), "?x=1%0A2, then Enter");
    assert.equal(now.search, "?x=1%0A2");
    await load(page, pageFile, "?x=1e+5");
    now = await shown(page);
    same(now, native(program, "1e+5"), "?x=1e+5");
    assert.equal(now.messages, "");
    await page.close();

    // The plot read as numbers, near the origin, farther out, and at the largest doubles.
    let tight = 0;
    for (const x of ["1", "-7.25", "1e308", "-1.7976931348623157e308", "5e-324"]) {
      page = await openPage(browser, errors);
      await load(page, pageFile, `?x=${x}`);
      same(await shown(page), native(program, x), `?x=${x}`);
      const data = await plotData(page);
      tight += checkPlot(data);
      assert.equal(/rounding noise/.test(data.caption), Math.abs(Number(x)) > 1e100, data.caption);
      await page.close();
    }
    assert.ok(tight > 500, `only ${tight} plotted points checked closely`);

    // Narrow screens, light and dark: nothing wider than the window, the plot's text 12 px or
    // more; the dark scheme dark.
    for (const [width, scheme] of [[320, "light"], [400, "dark"]]) {
      page = await openPage(browser, errors, { width, height: 800 });
      await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
      await load(page, pageFile, "?x=1%202.5");
      const layout = await page.evaluate(() => ({
        scroll: document.documentElement.scrollWidth,
        background: getComputedStyle(document.body).backgroundColor,
      }));
      assert.ok(layout.scroll <= width, `the page is wider than ${width} px`);
      const data = await plotData(page);
      assert.ok(data.fontPixels >= 12, `plot text of ${data.fontPixels} px at ${width} px`);
      const [r, g, b] = layout.background.match(/\d+/g).map(Number);
      assert.equal(r + g + b < 150, scheme === "dark", layout.background);
      await page.close();
    }
  } finally {
    await browser.close();
  }

  // Without WebAssembly, and where it fails to start: a message, and Enter never reloads.
  // (Chromium's own switch for it no longer hides WebAssembly from pages: the test takes it away.)
  for (const [what, sabotage] of [
    ["no WebAssembly", () => { delete globalThis.WebAssembly; }],
    ["WebAssembly refused", () => {
      WebAssembly.Instance = function refuse() { throw new WebAssembly.LinkError("refused"); };
    }],
  ]) {
    const bare = await launch();
    try {
      const page = await openPage(bare, errors);
      await page.evaluateOnNewDocument(sabotage);
      await load(page, pageFile);
      let now = await shown(page);
      assert.match(now.status, /WebAssembly/, what);
      await page.evaluate(() => { window.stillHere = true; });
      await page.focus("#line");
      await page.keyboard.type("1");
      now = await evaluation(page, () => page.keyboard.press("Enter"));
      assert.equal(await page.evaluate(() => window.stillHere), true, `${what}: reloaded`);
      assert.match(now.status, /WebAssembly/, what);
      assert.equal(now.report, "");
    } finally {
      await bare.close();
    }
  }
  // WebAssembly that fails once, then starts: the next evaluation starts a new module. Memory
  // that cannot grow: a message, no stale report, and a short line evaluates afterwards.
  const retry = await launch();
  try {
    let page = await openPage(retry, errors);
    await page.evaluateOnNewDocument(() => {
      const Instance = WebAssembly.Instance;
      WebAssembly.Instance = function refuseOnce(...args) {
        WebAssembly.Instance = Instance;
        throw new WebAssembly.LinkError("refused once");
      };
    });
    await load(page, pageFile);
    assert.match((await shown(page)).status, /WebAssembly could not be started/);
    await setField(page, "1");
    let now = await enter(page);
    same(now, native(program, "1"), "1 after WebAssembly failed once");
    assert.equal(now.status, "");
    await page.close();

    page = await openPage(retry, errors);
    await page.evaluateOnNewDocument(() => {
      WebAssembly.Memory.prototype.grow = function refuse() { throw new RangeError("no memory"); };
    });
    await load(page, pageFile, "?x=3");
    await setField(page, "1 ".repeat(6000000));
    now = await enter(page);
    assert.match(now.status, /memory/, "a 12 MB line beyond the memory");
    assert.equal(now.report, "");
    await setField(page, "2");
    now = await enter(page);
    same(now, native(program, "2"), "2 after running out of memory");
    assert.equal(now.status, "");
    await page.close();
  } finally {
    await retry.close();
  }

  assert.deepEqual(errors, []);
  console.log("page agrees with the native program on 10^5 numbers, a 10 MB line, line ends " +
              "and plus signs in the address; the plot matches the reports; no script error");
}

// Bounded: a hung browser fails the test instead of holding CI.
setTimeout(() => {
  console.error("page_test: no result after 10 minutes");
  process.exit(1);
}, 600000).unref();

main().catch(error => {
  console.error(error);
  process.exit(1);
});
