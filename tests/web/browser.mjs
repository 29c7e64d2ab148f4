// The page in Debian's Chromium through Playwright, and the command line beside it: what every test
// of the page needs. The page is served from its folder on loopback, or opened from the disk.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync, accessSync, constants } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import { pathToFileURL } from "node:url";
import assert from "node:assert/strict";
import { after, afterEach, before } from "node:test";
import { chromium } from "playwright-core";

export const pageDir = process.env.VELLORAN_PAGE;
export const cli = process.env.VELLORAN_CLI;
export const work = mkdtempSync(join(tmpdir(), "velloran-page-"));

// The labels of the 52 keys in keypad order; a blank for the key without label.
export const labels = [..."ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890@\u00a3$ =<>+-x/%!?()"];

// The chromium on PATH, as a user's own may lie elsewhere than Debian puts it.
function chromiumPath() {
  for (const dir of (process.env.PATH ?? "").split(delimiter))
    for (const name of ["chromium", "chromium-browser"]) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {}
    }
  throw new Error("no chromium on PATH");
}

// Without its background networking Chromium tries hosts that this machine cannot reach. Playwright
// starts it headless, with a profile of its own, and without the sandbox.
export function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css" };

// A static server of the page's folder; requests records every path asked for.
export async function serve() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    const name = req.url === "/" ? "index.html" : decodeURIComponent(req.url.slice(1));
    try {
      if (name.includes("/") || name.startsWith(".")) throw new Error();
      const body = readFileSync(join(pageDir, name));
      res.writeHead(200, { "Content-Type": types[name.slice(name.lastIndexOf("."))] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return { url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => server.close() };
}

const sessions = [];  // every page opened, each to end its test without an error

// A browser and a static server for the tests of one file: started before them, ended after them.
// A test fails on any error that its pages or their consoles reported.
export function browserAndServer() {
  const both = {};
  afterEach(() => {
    for (const { errors } of sessions.splice(0)) assert.deepEqual(errors, [], "errors in the page");
  });
  before(async () => {
    both.browser = await launch();
    both.server = await serve();
  });
  after(async () => {
    await both.browser?.close();
    both.server?.close();
  });
  return both;
}

export const fileUrl = () => pathToFileURL(join(pageDir, "index.html")).href;

// A script for openPage that puts code at the start of every worker the page starts from a blob.
export const inWorker = (code) =>
  `{const make = URL.createObjectURL; URL.createObjectURL = (b) => b.type !== "text/javascript" ? make(b) :
    make(new Blob([${JSON.stringify(code)} + "\\n", b], { type: b.type }));}`;

// The page at url in a context of its own, once the module is ready (unless told not to wait): every
// request the context makes and every error the page or its console reports are recorded. init runs
// before the page's scripts.
export async function openPage(browser, url, init, waitReady = true) {
  const context = await browser.newContext({ acceptDownloads: true });
  const requests = [];
  const errors = [];
  context.on("request", (r) => requests.push(r.url()));
  if (init) await context.addInitScript({ content: init });
  const page = await context.newPage();
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  const downloads = [];
  page.on("download", (d) => downloads.push(d));
  await page.goto(url);
  if (waitReady) await page.locator("#open:enabled").waitFor();
  const session = { context, page, requests, errors, downloads };
  sessions.push(session);
  return session;
}

export const key = (page, label) =>
  page.getByRole("button", { name: label === " " ? "blank key" : label === "x" ? "times" : label, exact: true });
export const button = (page, name) => page.getByRole("button", { name, exact: true });
export const display = (page) => page.locator("#password");

// Each label's key clicked, each press seen on the display before the next.
export async function type(page, password) {
  for (const label of password) {
    const shown = (await display(page).textContent()).split("*").length - 1;
    await key(page, label).click();
    await page.waitForFunction((n) => document.getElementById("password").textContent.split("*").length - 1 !== n, shown);
  }
}

// Opens the document at path with the Open button, as a user picks it.
export async function openDocument(page, path) {
  const chooser = page.waitForEvent("filechooser");
  await button(page, "Open").click();
  await (await chooser).setFiles(path);
  const name = path.slice(path.lastIndexOf("/") + 1);
  await page.waitForFunction((n) => document.getElementById("document").title === n, name);
  await page.locator("#keypad button:enabled").first().waitFor();
}

// Run pressed; the bytes of the download it offers, and the name it offers them under.
export async function run(page) {
  const download = page.waitForEvent("download");
  await button(page, "Run").click();
  const d = await download;
  return { bytes: readFileSync(await d.path()), name: d.suggestedFilename() };
}

// The message the page shows instead of a finished run: its caption and text, dismissed with OK.
export async function refusal(page) {
  const box = page.locator("#box");
  await box.waitFor();
  const shown = { caption: await page.locator("#box-caption").textContent(), text: await page.locator("#box-text").textContent() };
  await box.getByRole("button", { name: "OK" }).click();
  await box.waitFor({ state: "hidden" });
  return shown;
}

// Repeatable documents: the same bytes for the same size on every run.
export function documentOf(size, seed = 1) {
  const bytes = Buffer.alloc(size);
  let x = (seed * 2654435761 + size) >>> 0;
  for (let i = 0; i < size; ++i) {
    x = (x * 1664525 + 1013904223) >>> 0;
    bytes[i] = x >>> 24;
  }
  const path = join(work, `document-${size}-${seed}.bin`);
  writeFileSync(path, bytes);
  return { path, bytes };
}

// The Linux command line's output for the document at path and this password.
let outputs = 0;
export function cliRun(path, password) {
  const passFile = join(work, `password-${++outputs}`);
  const out = join(work, `cli-${outputs}.out`);
  writeFileSync(passFile, password + "\n");
  execFileSync(cli, ["--password-file", passFile, "-o", out, path]);
  return { path: out, bytes: readFileSync(out) };
}

export function save(bytes, name) {
  const path = join(work, name);
  writeFileSync(path, bytes);
  return path;
}
