// SPDX-License-Identifier: MIT
// The page as a person uses it, by keyboard alone, in headless chromium driven by puppeteer-core
// (npm; Debian's chromium, no browser download): what is typed is evaluated on Enter, Shift+Enter
// starts a new line, the reports and messages are the native program's for the same line, the
// address and the title follow the line, the report can be copied, the page fits 400 px, and no
// script error occurs.
// Usage: NODE_PATH=<dir with puppeteer-core> node tests/web/type_test.cjs PAGE PROGRAM [SCREENSHOT]
"use strict";
const assert = require("node:assert/strict");
const { native, launch, openPage, load, shown, evaluation } = require("./browser.cjs");

const [pageFile, program, screenshot] = process.argv.slice(2);

async function enter(page, line) {
  await page.keyboard.type(line);
  return evaluation(page, () => page.keyboard.press("Enter"));
}

async function chord(page, modifier, key) {
  await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  await page.keyboard.up(modifier);
}

async function main() {
  const browser = await launch();
  const errors = [];
  try {
    const page = await openPage(browser, errors);
    await load(page, pageFile);

    // The field has the focus from the start; Enter evaluates what was typed.
    assert.equal(await page.evaluate(() => document.activeElement.id), "line");
    let now = await enter(page, "1");
    assert.deepEqual({ report: now.report, messages: now.messages }, native(program, "1"));
    assert.equal(now.search, "?x=1");
    assert.equal(await page.title(), "F(1) — Dawson integral");
    assert.equal(await page.evaluate(() => document.getElementById("figure").hidden), false);
    if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });

    // Tab reaches the button, Shift+Tab the field again; a new line replaces the old reports.
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "evaluate");
    await chord(page, "Shift", "Tab");
    await chord(page, "Control", "KeyA");
    const line = "6 1e300 <b>x</b> 7";
    now = await enter(page, line);
    assert.deepEqual({ report: now.report, messages: now.messages }, native(program, line));
    assert.equal(now.search, `?x=${encodeURIComponent(line)}`);

    // Shift+Enter keeps a line end in the field, and the line end ends the rejected text.
    await chord(page, "Control", "KeyA");
    await page.keyboard.type("abc 1");
    await chord(page, "Shift", "Enter");
    now = await enter(page, "2");
    assert.equal(now.field, "abc 1\n2");
    assert.deepEqual({ report: now.report, messages: now.messages }, native(program, "abc 1\n2"));
    assert.equal(now.search, "?x=abc%201%0A2");

    // The report and the link copied (the page falls back to the editing command where the
    // clipboard is not granted to a file).
    for (const [button, said] of [["#copy-report", "Report copied."], ["#copy-link", "Link copied."]]) {
      await page.evaluate(() => { document.getElementById("copied").textContent = ""; });
      await page.click(button);
      await page.waitForFunction(() => document.getElementById("copied").textContent !== "");
      assert.equal(await page.evaluate(() => document.getElementById("copied").textContent), said);
    }

    // The page's own link shows the same again.
    const before = await shown(page);
    await page.goto(await page.evaluate(() => window.location.href));
    await page.waitForSelector("body[data-ready=true]");
    now = await shown(page);
    assert.deepEqual(now, before);

    // Readable on a narrow screen: nothing wider than the window.
    await page.setViewport({ width: 400, height: 900 });
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 400),
              "the page is wider than 400 px");
  } finally {
    await browser.close();
  }
  assert.deepEqual(errors, []);
  console.log("page typed by keyboard agrees with the native program; no script error");
}

// Bounded: a hung browser fails the test instead of holding CI.
setTimeout(() => {
  console.error("type_test: no result after 5 minutes");
  process.exit(1);
}, 300000).unref();

main().catch(error => {
  console.error(error);
  process.exit(1);
});
