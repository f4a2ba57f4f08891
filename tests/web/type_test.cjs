// SPDX-License-Identifier: MIT
// The page as a person uses it, by keyboard alone, in headless chromium driven by puppeteer-core
// (npm; Debian's chromium, no browser download): what is typed is evaluated on Enter, the reports
// and messages are the native program's for the same line, the address holds the line, the page
// fits 400 px, and no script error occurs.
// Usage: NODE_PATH=<dir with puppeteer-core> node tests/web/type_test.cjs PAGE PROGRAM [SCREENSHOT]
"use strict";
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const puppeteer = require("puppeteer-core");

const [pageFile, program, screenshot] = process.argv.slice(2);
const prompt = "\nArgument x: ";

// The native program's reports (without its prompts) and messages for one line.
function native(line) {
  const run = spawnSync(program, { input: `${line}\n`, encoding: "utf8" });
  assert.equal(run.status, 0);
  const reports = run.stdout.split(prompt).slice(1).join("");
  return { report: reports.slice(0, -1), messages: run.stderr };
}

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const found = spawnSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" });
  assert.equal(found.status, 0, "no chromium: install Debian's chromium or set CHROMIUM");
  return found.stdout.trim();
}

async function shown(page) {
  return page.evaluate(() => ({
    report: document.getElementById("report").textContent,
    messages: document.getElementById("messages").textContent,
    search: window.location.search,
  }));
}

async function enter(page, line) {
  const before = await shown(page);
  await page.keyboard.type(line);
  await page.keyboard.press("Enter");
  await page.waitForFunction(
    (report, messages) => document.getElementById("report").textContent !== report ||
                          document.getElementById("messages").textContent !== messages,
    {}, before.report, before.messages);
  return shown(page);
}

async function selectAll(page) {
  await page.keyboard.down("Control");
  await page.keyboard.press("KeyA");
  await page.keyboard.up("Control");
}

async function main() {
  // Chromium from $CHROMIUM or the PATH, quiet on a closed network; its sandbox cannot run as
  // root, and only then is it turned off.
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args });
  const errors = [];
  try {
    const page = await browser.newPage();
    page.on("pageerror", error => errors.push(String(error)));
    page.on("console", message => {
      if (message.type() === "error") errors.push(message.text());
    });
    await page.setViewport({ width: 720, height: 900 });
    await page.goto(pathToFileURL(path.resolve(pageFile)).href);
    await page.waitForSelector("body[data-ready=true]");

    // The field has the focus from the start; Enter evaluates what was typed.
    assert.equal(await page.evaluate(() => document.activeElement.id), "line");
    let now = await enter(page, "1");
    assert.deepEqual({ report: now.report, messages: now.messages }, native("1"));
    assert.equal(now.search, "?x=1");
    assert.equal(await page.evaluate(() => document.getElementById("figure").hidden), false);
    if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });

    // Tab reaches the button, Shift+Tab the field again; a new line replaces the old reports.
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.tagName), "BUTTON");
    await page.keyboard.down("Shift");
    await page.keyboard.press("Tab");
    await page.keyboard.up("Shift");
    await selectAll(page);
    const line = "6 1e300 <b>x</b> 7";
    now = await enter(page, line);
    assert.deepEqual({ report: now.report, messages: now.messages }, native(line));
    assert.equal(new URLSearchParams(now.search).get("x"), line);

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

main().catch(error => {
  console.error(error);
  process.exit(1);
});
