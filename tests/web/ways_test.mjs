// The page's own ways, where it cannot do as the dialog does: which document a run encodes while
// others are read, documents it cannot open, the output's name, what a run says while it works and
// when it ends, the page's own failures, what the worker keeps, a phone's width, a dark system.
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { browserAndServer, browserName, button, cliRun, documentOf, inWorker, launch, openDocument, openPage, refusal, run, save, text, type, work } from "../support/browser.mjs";

const both = browserAndServer();
const firefox = browserName === "firefox";
const until = (page, fn, arg) => page.waitForFunction(fn, {}, arg);
const get = (page, fn, arg) => page.evaluate(fn, arg);

// Every read of a blob held until the test lets it go: heldReads[i]() reads the i-th, and returns once
// the page has it.
const holdReads = `{const read = Blob.prototype.arrayBuffer; window.heldReads = [];
  Blob.prototype.arrayBuffer = function () {
    return new Promise((done, fail) => heldReads.push(() => read.call(this).then(done, fail)));
  };}`;
// The page's worker as pageWorker, and every run held in it until the test posts it { release: true }.
const holdRuns = `{const W = Worker; window.Worker = function (...a) { return (window.pageWorker = new W(...a)); };}` +
  inWorker(`{const held = [];
    addEventListener("message", (e) => {
      if (e.data.run && !e.data.released) {
        e.stopImmediatePropagation();
        held.push(e.data);
      } else if (e.data.release)
        for (const data of held.splice(0)) dispatchEvent(new MessageEvent("message", { data: { ...data, released: true } }));
    });}`);

// The Open button's file chooser given the file at path, not waiting for the page to read it.
async function choose(page, path) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), button(page, "Open").click()]);
  await chooser.accept([path]);
}

// Files dropped on the keypad, as a drop from a file manager gives them: [name, bytes] each.
const drop = (page, files) =>
  get(page, (files) => {
    const data = new DataTransfer();
    for (const [name, bytes] of files) data.items.add(new File([new Uint8Array(bytes)], name));
    document.getElementById("keypad").dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
  }, files);

// Files or folders at these paths dropped on the keypad by the browser itself, as a file manager drops
// them: Chromium alone takes them so, over its own protocol.
async function dropPaths(page, paths) {
  const cdp = await page.createCDPSession();
  const at = await (await page.$("#keypad")).boundingBox();
  for (const type of ["dragEnter", "dragOver", "drop"])
    await cdp.send("Input.dispatchDragEvent", { type, x: at.x + 5, y: at.y + 5, data: { items: [], files: paths, dragOperationsMask: 1 } });
}

// The output field emptied and typed into, as a user does.
async function setOutput(page, text) {
  await page.locator("#output").click();
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await page.keyboard.press("Backspace");
  await page.keyboard.type(text);
}

// The page's first document, the file at path, opened with its read let go at once.
async function openFirst(page, path) {
  await choose(page, path);
  await until(page, () => heldReads.length === 1);
  await get(page, () => heldReads[0]());
  await until(page, (n) => document.getElementById("document").title === n, named(path));
}

const state = (page) =>
  get(page, () => ({
    document: document.getElementById("document").title,
    output: document.getElementById("output").value,
    run: !document.getElementById("run").disabled,
    inert: document.getElementById("main").inert,
    working: document.getElementById("working").textContent,
  }));
const named = (path) => path.slice(path.lastIndexOf("/") + 1);
const output = (path) => named(path).replace(/(\.[^.]*)?$/, "(2)$1");

// Two more documents chosen while the first is shown, their reads ending in either order: the last
// chosen is shown and encoded, under its name; Run is off while any is read.
for (const order of [[1, 2], [2, 1]]) {
  test(`documents chosen while others are read, read in the order ${order}: the last chosen is shown and encoded`, async () => {
    const { page } = await openPage(both.browser, both.server.url, holdReads);
    const docs = [documentOf(1000, 11), documentOf(2000, 12), documentOf(3000, 13)];
    await openFirst(page, docs[0].path);
    await type(page, "VELLORA");
    for (const [i, doc] of docs.slice(1).entries()) {
      await choose(page, doc.path);
      await until(page, (n) => heldReads.length === n, i + 2);
      assert.deepEqual(await state(page), { document: named(docs[0].path), output: output(docs[0].path), run: false, inert: false, working: "" });
    }
    for (const i of order) await get(page, (i) => heldReads[i](), i);
    assert.deepEqual(await state(page), { document: named(docs[2].path), output: output(docs[2].path), run: true, inert: false, working: "" });
    const out = await run(page);
    assert.equal(out.name, output(docs[2].path));
    assert.ok(out.bytes.equals(cliRun(docs[2].path, "VELLORA").bytes));
    await page.browserContext().close();
  });
}

const folder = join(work, "a folder.txt");
mkdirSync(join(folder, "inside"), { recursive: true });

// What the page cannot open gets a box, and the document shown before stays, with Run as it was.
const cannot = [
  {
    name: "a file gone before it is read",
    text: "Can't open file 1",
    act: async (page) => {
      const gone = documentOf(500, 21);
      await choose(page, gone.path);
      await until(page, () => heldReads.length === 2);
      rmSync(gone.path);
      await get(page, () => heldReads[1]());
    },
  },
  { name: "a folder dropped", text: "A folder can't be opened, only a document", act: (page) => dropPaths(page, [folder]), chromium: true },
  { name: "two files dropped at once", text: "Drop one document at a time", act: (page) => drop(page, [["a.txt", [1, 2, 3, 4, 5]], ["b.txt", [6, 7, 8, 9]]]) },
];
for (const c of cannot) {
  test(`${c.name}: "${c.text}", the document before kept`, { skip: c.chromium && firefox && "Chromium alone drops files by itself" }, async () => {
    const { page } = await openPage(both.browser, both.server.url, holdReads);
    const doc = documentOf(1000, 20);
    await openFirst(page, doc.path);
    await type(page, "FOLDER");
    const before = await state(page);
    await c.act(page);
    assert.deepEqual(await refusal(page), { caption: "Warring", text: c.text });
    assert.deepEqual(await state(page), before);
    assert.ok((await run(page)).bytes.equals(cliRun(doc.path, "FOLDER").bytes));
    await page.browserContext().close();
  });
}

test("the output's name: its first name differs from the document's, Run is off without one, the download has the name given", async () => {
  const { page } = await openPage(both.browser, both.server.url);
  const bytes = documentOf(700).bytes;
  for (const [name, first] of [["report.txt", "report(2).txt"], ["backup.tar.gz", "backup.tar(2).gz"], ["readme", "readme(2)"], [".profile", ".profile(2)"]]) {
    await openDocument(page, save(bytes, name));
    assert.equal((await state(page)).output, first);
  }
  await type(page, "NAMES");
  for (const blank of ["", "   "]) {
    await setOutput(page, blank);
    assert.equal((await state(page)).run, false, JSON.stringify(blank));
  }
  await setOutput(page, "mine.enc");
  assert.equal((await state(page)).run, true);
  const out = await run(page);
  assert.equal(out.name, "mine.enc");
  assert.equal(await text(page, "#ready"), "The output is ready: mine.enc");
  assert.ok(out.bytes.equals(cliRun(save(bytes, ".profile"), "NAMES").bytes));
  await page.browserContext().close();
});

// A run's end heard: the status outside the part made inert, and the focus where the user goes on.
for (const end of [{ size: 3000, said: "The output is ready: document-3000-1(2).bin", focus: "download" }, { size: 3, said: "Small file.Please open bigger file", focus: "OK" }]) {
  test(`${end.size} bytes: "Working\u2026" and then "${end.said}" said where a screen reader hears it, the focus on ${end.focus}`, async () => {
    const { page, downloads } = await openPage(both.browser, both.server.url, holdRuns);
    const doc = documentOf(end.size);
    await openDocument(page, doc.path);
    await type(page, "HEARD");
    const download = end.focus === "download" ? run(page) : button(page, "Run").click();
    const heard = () =>
      get(page, () => {
        const status = document.querySelector("[role=status]:not(#password)");
        return { role: status.id, inert: !!status.closest("[inert]"), said: status.innerText.trim() };
      });
    await until(page, () => document.getElementById("main").inert);
    assert.deepEqual(await heard(), { role: "status", inert: false, said: "Working\u2026" });
    await get(page, () => pageWorker.postMessage({ release: true }));
    await download;
    if (end.focus === "OK") await page.locator("#box").setVisibility("visible").wait();
    await until(page, () => !document.getElementById("main").inert);
    assert.deepEqual(await heard(), { role: "status", inert: false, said: end.said });
    assert.equal(await get(page, () => document.activeElement.id || document.activeElement.textContent), end.focus);
    assert.equal(downloads.length, end.focus === "download" ? 1 : 0);
    await page.browserContext().close();
  });
}

test("a document dropped during a run is not opened, and the page says so", async () => {
  const { page } = await openPage(both.browser, both.server.url, holdRuns);
  const doc = documentOf(4000);
  await openDocument(page, doc.path);
  await type(page, "DROPS");
  const out = run(page);
  await until(page, () => document.getElementById("main").inert);
  await drop(page, [["late.txt", [1, 2, 3, 4, 5, 6]]]);
  assert.equal((await state(page)).working, "Working\u2026 The document dropped is not opened: drop it again once the run is done.");
  await get(page, () => pageWorker.postMessage({ release: true }));
  assert.equal((await out).name, output(doc.path));
  await until(page, () => !document.getElementById("main").inert);
  assert.equal((await state(page)).document, named(doc.path));
  await page.browserContext().close();
});

// The page's own failures: a box that says so, and the page still, never inert nor working for ever.
const tooLittle = "This browser gives the page too little memory";
const stopped = "The page stopped working: reload it to start again";
const failures = [
  { name: "the module's memory refused", text: tooLittle, init: inWorker(`WebAssembly.Memory = function () { throw new RangeError("refused"); };`) },
  { name: "the module not compiled", text: stopped, init: inWorker(`WebAssembly.Module = function () { throw new WebAssembly.CompileError("planted"); };`) },
  {
    name: "the module trapping in a run",
    text: stopped,
    run: true,
    init: inWorker(`{const I = WebAssembly.Instance; WebAssembly.Instance = function (...a) {
      const { exports } = new I(...a);
      return { exports: { ...exports, Run: () => { throw new WebAssembly.RuntimeError("planted"); } } };
    };}`),
  },
  {
    name: "the worker failing in a run",
    text: stopped,
    run: true,
    init: inWorker(`addEventListener("message", (e) => { if (e.data.run) { self.onmessage = null; throw new Error("planted"); } });`),
  },
];
for (const f of failures) {
  test(`${f.name}: "${f.text}", and the page still`, async () => {
    const { page } = await openPage(both.browser, both.server.url, f.init, !!f.run);
    if (f.run) {
      await openDocument(page, documentOf(2000).path);
      await type(page, "FAILS");
      await button(page, "Run").click();
    }
    assert.deepEqual(await refusal(page), { caption: "Warring", text: f.text });
    assert.deepEqual(await get(page, () => [document.getElementById("main").inert, document.getElementById("working").textContent,
                                            document.querySelectorAll("#main button:enabled").length]),
                     [false, "", 2]);  // Help and About alone
    await page.browserContext().close();
  });
}

// The worker's memories, and a probe of the last: whether it holds the bytes asked for.
const probeMemory = `{const W = Worker; window.Worker = function (...a) { return (window.pageWorker = new W(...a)); };}` +
  inWorker(`{const M = WebAssembly.Memory; const made = [];
    WebAssembly.Memory = function (d) { const m = new M(d); made.push(m); return m; };
    const holds = (cells, seek) => { for (let i = cells.indexOf(seek[0]); i >= 0; i = cells.indexOf(seek[0], i + 1))
      if (seek.every((b, k) => cells[i + k] === b)) return true; return false; };
    addEventListener("message", (e) => {
      if (!e.data.probe) return;
      const cells = new Uint8Array(made.at(-1).buffer);
      postMessage({ probe: e.data.probe.map((seek) => holds(cells, seek)) });
    });}`);

test("once the download of a 2,800,000-byte run is offered, the worker holds neither the document nor the output", async () => {
  const { page } = await openPage(both.browser, both.server.url, probeMemory);
  const doc = documentOf(2800000, 31);
  await openDocument(page, doc.path);
  await type(page, "MEMORY");
  const out = await run(page);
  const probe = await get(page, (seeks) => new Promise((done) => {
    pageWorker.addEventListener("message", (e) => e.data.probe && done(e.data.probe));
    pageWorker.postMessage({ probe: seeks });
  }), [[...doc.bytes.subarray(1000000, 1000064)], [...out.bytes.subarray(1000000, 1000064)]]);
  assert.deepEqual(probe, [false, false]);
  await page.browserContext().close();
});

// Where each key and its label lie: the rows' lengths, the keys out of reading order, the labels
// cut or off their key's centre; and how much wider than the window the page is.
const layout = () => {
  const keys = [...document.querySelectorAll("#keypad button")];
  const boxes = keys.map((k) => k.getBoundingClientRect());
  const rows = [...new Set(boxes.map((b) => b.top))].map((top) => boxes.filter((b) => b.top === top).length);
  const outOfOrder = keys.filter((k, i) => i % 13 && boxes[i].left <= boxes[i - 1].left).map((k) => k.textContent);
  const labels = keys.filter((k, i) => {
    const range = document.createRange();
    range.selectNodeContents(k);
    const t = range.getBoundingClientRect(), b = boxes[i];
    return t.width && (t.left < b.left || t.right > b.right || Math.abs(t.left + t.right - b.left - b.right) > 2);
  });
  return { rows, outOfOrder, cut: labels.map((k) => k.textContent), wider: document.documentElement.scrollWidth - innerWidth };
};

test("from 320 pixels wide up: no sideways scroll, the keypad 13 by 4, every label whole and centred", async () => {
  const { page } = await openPage(both.browser, both.server.url);
  await openDocument(page, save(documentOf(1000).bytes, "a-document-with-a-name-longer-than-any-phone-shows-in-one-line.txt"));
  await type(page, "ABCDEFGHIJKLMNOPQRST");
  await setOutput(page, "an-output-with-a-name-longer-than-any-phone-shows-in-one-line.txt");
  await run(page);
  for (const width of [320, 360, 375, 412, 768, 1280]) {
    await page.setViewport({ width, height: 800 });
    assert.deepEqual(await get(page, layout), { rows: [13, 13, 13, 13], outOfOrder: [], cut: [], wider: 0 }, `${width} pixels wide`);
  }
  await page.browserContext().close();
});

// The relative luminance of a CSS colour rgb(...) or rgba(...).
const luminance = (colour) => {
  const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const colours = (page) =>
  get(page, () => Object.fromEntries(["body", "#output", "#keypad button", "#document"].map((s) => {
    const style = getComputedStyle(document.querySelector(s));
    return [s, [style.backgroundColor, style.color]];
  })));

// Each element's text as readable as WCAG's AA asks, dark on light or light on dark as the system has
// it: Chromium told so over its own protocol, Firefox started with a system of that scheme.
for (const scheme of ["light", "dark"]) {
  test(`the system's colour scheme followed: ${scheme}`, async () => {
    const browser = firefox ? await launch({ "ui.systemUsesDarkTheme": Number(scheme === "dark") }) : both.browser;
    try {
      const { page } = await openPage(browser, both.server.url);
      if (!firefox) await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
      await openDocument(page, documentOf(1000).path);
      for (const [element, [back, fore]] of Object.entries(await colours(page))) {
        const [b, f] = [luminance(back), luminance(fore)];
        const contrast = (Math.max(b, f) + 0.05) / (Math.min(b, f) + 0.05);
        assert.ok((scheme === "dark" ? b < f : b > f) && contrast >= 4.5, `${element} ${fore} on ${back}`);
      }
      await page.browserContext().close();
    } finally {
      if (firefox) await browser.close();
    }
  });
}

test("the output field looks off while it is, a line says a document may be dropped, a long name ends in sight with its size", async () => {
  const { page } = await openPage(both.browser, both.server.url);
  const look = () => get(page, () => ["backgroundColor", "color"].map((p) => getComputedStyle(document.getElementById("output"))[p]));
  const off = await look();
  assert.match(await get(page, () => document.body.innerText), /\bdrop a document anywhere on this page\b/);
  const name = `${"long".repeat(40)}-the-end.bin`;
  await openDocument(page, save(documentOf(1000).bytes, name));
  const on = await look();
  assert.ok(off[0] !== on[0] && off[1] !== on[1], `${off} when off, ${on} when on`);
  const field = await get(page, () => {
    const f = document.getElementById("document");
    const r = f.getBoundingClientRect();
    const inside = (e) => { const q = e.getBoundingClientRect(); return q.width > 0 && q.left >= r.left && q.right <= r.right + 0.5; };
    const [head, tail, size] = f.children;
    return { text: f.textContent, end: tail.textContent, size: size.textContent, inSight: [inside(tail), inside(size)],
             cut: head.scrollWidth > head.clientWidth, ellipsis: getComputedStyle(head).textOverflow };
  });
  assert.deepEqual(field, { text: `${name}, 1,000 bytes`, end: "-the-end.bin", size: ", 1,000 bytes", inSight: [true, true], cut: true, ellipsis: "ellipsis" });
  await page.browserContext().close();
});
