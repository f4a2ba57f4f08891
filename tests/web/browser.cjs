// SPDX-License-Identifier: MIT
// What the page's tests share: Debian's chromium driven by puppeteer-core (npm, no browser
// download), pages that fail on any console error or script error, and the native program's
// reports and messages for a line.
"use strict";
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const puppeteer = require("puppeteer-core");

const prompt = "\nArgument x: ";

// The native program's reports (without its prompts) and messages for one line.
function native(program, line) {
  const run = spawnSync(program, { input: `${line}\n`, encoding: "utf8",
                                   maxBuffer: 1 << 30 });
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

// Chromium from $CHROMIUM or the PATH, quiet on a closed network; its sandbox cannot run as
// root, and only then is it turned off.
function launch(extraArgs = []) {
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                ...extraArgs];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: chromium(), headless: true, args,
                            protocolTimeout: 180000 });
}

// A new page whose console errors and script errors are collected in `errors`.
async function openPage(browser, errors, viewport = { width: 720, height: 900 }) {
  const page = await browser.newPage();
  page.on("pageerror", error => errors.push(`page error: ${error}`));
  page.on("console", message => {
    if (message.type() === "error") errors.push(`console error: ${message.text()}`);
  });
  await page.setViewport(viewport);
  return page;
}

function address(pageFile, query = "") {
  return pathToFileURL(path.resolve(pageFile)).href + query;
}

async function load(page, pageFile, query = "") {
  await page.goto(address(pageFile, query));
  await page.waitForSelector("body[data-ready=true]", { timeout: 170000 });
}

async function shown(page) {
  return page.evaluate(() => ({
    report: document.getElementById("report").textContent,
    messages: document.getElementById("messages").textContent,
    status: document.getElementById("status").textContent,
    search: window.location.search,
    field: document.getElementById("line").value,
  }));
}

// Runs `act` (a key press, a click) and waits until the evaluation it starts has finished: the
// page marks the body while it evaluates.
async function evaluation(page, act) {
  await page.evaluate(() => { document.body.dataset.evaluating = "pending"; });
  await act();
  await page.waitForFunction(() => document.body.dataset.evaluating === "false",
                             { timeout: 170000 });
  return shown(page);
}

module.exports = { native, launch, openPage, address, load, shown, evaluation };
