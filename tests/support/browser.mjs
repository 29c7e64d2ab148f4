// The page in Debian's Chromium (over CDP) or Firefox (over WebDriver BiDi) through Puppeteer, and the
// command line beside it: what every test of the page needs. VELLORAN_BROWSER names the browser,
// "chromium" (the default) or "firefox". The page is served from its folder on loopback, or opened
// from the disk. Everything the tests and the browsers write lies in one temporary folder, removed
// when the process ends, however it ends where node lets it. The page's benchmark (bench/page.mjs)
// drives the page through it too.
import { execFileSync } from "node:child_process";
import { accessSync, constants, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { basename, delimiter, dirname, join } from "node:path";
import { pathToFileURL } from "node:url";
import assert from "node:assert/strict";
import { after, afterEach, before } from "node:test";
import puppeteer from "puppeteer-core";

export const pageDir = process.env.VELLORAN_PAGE;
export const cli = process.env.VELLORAN_CLI;
export const browserName = process.env.VELLORAN_BROWSER ?? "chromium";
const firefox = browserName === "firefox";
if (!["chromium", "firefox"].includes(browserName)) throw new Error(`VELLORAN_BROWSER: no browser ${browserName}`);

export const work = mkdtempSync(join(tmpdir(), "velloran-page-"));
const browsers = new Set();
const profiles = new WeakMap();  // browser: its profile folder
// The browsers killed before their folders go; on a signal the process then ends as the signal would.
// A killed browser's processes may write a little longer: the removal is tried again meanwhile.
function cleanUp() {
  const gone = [work];
  for (const b of browsers) {
    b.process()?.kill("SIGKILL");
    // Chromium's socket folder, in the system's temporary folder: its profile links to the socket.
    try {
      gone.push(dirname(readlinkSync(join(profiles.get(b), "SingletonSocket"))));
    } catch {}
  }
  for (let tries = 50; ; --tries)
    try {
      for (const f of gone) rmSync(f, { recursive: true, force: true });
      return;
    } catch (e) {
      if (e.code !== "ENOTEMPTY" || !tries) throw e;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
    }
}
process.on("exit", cleanUp);
for (const [signal, number] of [["SIGINT", 2], ["SIGTERM", 15], ["SIGHUP", 1]])
  process.on(signal, () => {
    try {
      cleanUp();
    } finally {
      process.exit(128 + number);
    }
  });

// The labels of the 52 keys in keypad order; a blank for the key without label.
export const labels = [..."ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890@\u00a3$ =<>+-x/%!?()"];

// The browser on PATH, as a user's own may lie elsewhere than Debian puts it.
function onPath(names) {
  for (const dir of (process.env.PATH ?? "").split(delimiter))
    for (const name of names) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {}
    }
  throw new Error(`none of ${names.join(", ")} on PATH`);
}

// Headless, with a profile of its own in the tests' folder, and Firefox's temporary folder there too
// (Chromium's holds its socket, whose path may not be that long). Without its background networking
// Chromium tries hosts that this machine cannot reach; Puppeteer's profile for Firefox turns off the
// same in it. Chromium runs without its sandbox, which root cannot have. prefs: Firefox's own settings
// besides.
export async function launch(prefs = {}) {
  const own = mkdtempSync(join(work, `${browserName}-`));
  mkdirSync(join(own, "tmp"));
  const browser = await puppeteer.launch({
    browser: firefox ? "firefox" : "chrome",
    executablePath: onPath(firefox ? ["firefox-esr", "firefox"] : ["chromium", "chromium-browser"]),
    headless: true,
    extraPrefsFirefox: prefs,
    userDataDir: join(own, "profile"),
    env: firefox ? { ...process.env, TMPDIR: join(own, "tmp") } : process.env,
    args: firefox ? [] : ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                          "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    handleSIGINT: false, handleSIGTERM: false, handleSIGHUP: false,  // cleanUp's
    protocolTimeout: 600000,
  });
  browsers.add(browser);
  profiles.set(browser, join(own, "profile"));
  browser.once("disconnected", () => browsers.delete(browser));
  // A finished download, told by the browser (each writes it under another name first), goes to the
  // session whose folder it lies in.
  const finished = (path) => folders.get(dirname(path))?.finished(basename(path));
  if (firefox) {  // the BiDi connection itself: Puppeteer has no call for these events
    await browser.connection.send("session.subscribe", { events: ["browsingContext.downloadEnd"] });
    browser.connection.on("browsingContext.downloadEnd", (e) => e.status === "complete" && finished(e.filepath));
  } else {
    const cdp = await browser.target().createCDPSession();
    cdp.on("Browser.downloadProgress", (e) => e.state === "completed" && finished(e.filePath));
    cdps.set(browser, cdp);
  }
  return browser;
}
const folders = new Map();  // download folder: its session
const cdps = new WeakMap();  // Chromium: the browser's own session, which downloads are told on

// The page, one file.
export const pageFile = "velloran-alder.html";

// A static server of the page at its root, and of nothing else; requests records every path asked for.
export async function serve() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    if (req.url !== "/") return res.writeHead(404).end();
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(readFileSync(join(pageDir, pageFile)));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return { url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => server.close() };
}

// A browser and a static server for the tests of one file: started before them, ended after them.
// A test fails on any error that a page it opened reported.
export function browserAndServer() {
  const both = {};
  before(async () => {
    both.browser = await launch();
    both.server = await serve();
  });
  afterEach(() => assert.deepEqual(opened.splice(0).flatMap((s) => s.errors), [], "errors of the page"));
  after(async () => {
    await both.browser?.close();
    both.server?.close();
  });
  return both;
}
const opened = [];  // the sessions opened by the test running

export const fileUrl = (dir = pageDir) => pathToFileURL(join(dir, pageFile)).href;

// A script for openPage that puts code at the start of every worker the page starts from a blob.
export const inWorker = (code) =>
  `{const make = URL.createObjectURL; URL.createObjectURL = (b) => b.type !== "text/javascript" ? make(b) :
    make(new Blob([${JSON.stringify(code)} + "\\n", b], { type: b.type }));}`;

const sessions = new WeakMap();  // page: its session

// The page at url in a context of its own, once the module is ready (unless told not to wait): every
// request the page makes and every error the page or its console reports are recorded, and downloads
// go into a folder of the context's own. init runs before the page's scripts.
export async function openPage(browser, url, init, waitReady = true) {
  const folder = mkdtempSync(join(work, "downloads-"));
  const context = await browser.createBrowserContext(firefox ? { downloadBehavior: { policy: "allow", downloadPath: folder } } : {});
  if (!firefox)
    await cdps.get(browser).send("Browser.setDownloadBehavior",
                                 { behavior: "allow", downloadPath: folder, browserContextId: context.id, eventsEnabled: true });
  const page = await context.newPage();
  page.setDefaultTimeout(300000);  // against a hang only: a loaded machine is slow
  let done;
  const next = () => new Promise((resolve) => (done = resolve));
  const session = { context, page, requests: [], errors: [], downloads: [], folder, finished: (name) => done?.(name), next };
  sessions.set(page, session);
  folders.set(folder, session);
  opened.push(session);
  page.on("request", (r) => session.requests.push(r.url()));
  page.on("pageerror", (e) => session.errors.push(e.message));
  page.on("console", (m) => m.type() === "error" && session.errors.push(m.text()));
  if (init) await page.evaluateOnNewDocument(init);
  await page.goto(url);
  if (waitReady) await ready(page);
  return session;
}

// Once the page's module is ready: Open is on.
export const ready = (page) => page.locator("#open:enabled").wait();

// Puppeteer's selector of the element of that role and accessible name, the whole name.
export const byRole = (role, name) => `::-p-aria([name=${JSON.stringify(name)}][role="${role}"])`;
// A key's accessible name: its label, but for the keys whose label a screen reader would not say.
export const keyName = (label) => (label === " " ? "blank key" : label === "x" ? "times" : label);
export const key = (page, label) => page.locator(byRole("button", keyName(label)));
export const button = (page, name) => page.locator(byRole("button", name));
export const display = (page) => text(page, "#password");

// The text of the element, the value of the field; whether it is on; whether it is shown.
export const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
export const value = (page, selector) => page.$eval(selector, (e) => e.value);
export const enabled = (page, selector) => page.$eval(selector, (e) => !e.disabled);
export const shown = (page, selector) => page.$eval(selector, (e) => e.checkVisibility());
const stars = (text) => text.split("*").length - 1;

// Each label's key clicked, each press seen on the display before the next. The keys are found by
// their place, as Firefox takes half a second to find one by its name.
export async function type(page, password) {
  for (const label of password) {
    const before = stars(await display(page));
    await page.click(`#keypad button:nth-of-type(${labels.indexOf(label) + 1})`);
    await page.waitForFunction((n) => document.getElementById("password").textContent.split("*").length - 1 !== n, {}, before);
  }
}

// Opens the document at path with the Open button, as a user picks it.
export async function openDocument(page, path) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), button(page, "Open").click()]);
  await chooser.accept([path]);
  const name = path.slice(path.lastIndexOf("/") + 1);
  await page.waitForFunction((n) => document.getElementById("document").title === n, {}, name);
  await page.locator("#keypad button:enabled").wait();
}

// Run pressed; the bytes of the download it offers, and the name the browser saved them under. No
// other download comes before it.
export async function run(page) {
  const session = sessions.get(page);
  if (readdirSync(session.folder).length) throw new Error(`offered before Run: ${readdirSync(session.folder)}`);
  const download = session.next();
  await button(page, "Run").click();
  const name = await download;
  const path = join(session.folder, name);
  const bytes = readFileSync(path);
  rmSync(path);
  session.downloads.push(name);
  return { bytes, name };
}

// The message the page shows instead of a finished run: its caption and text, dismissed with OK.
export async function refusal(page) {
  await page.locator("#box").setVisibility("visible").wait();
  const shown = { caption: await text(page, "#box-caption"), text: await text(page, "#box-text") };
  await page.locator(`#box ${byRole("button", "OK")}`).click();
  await page.locator("#box").setVisibility("hidden").wait();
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
