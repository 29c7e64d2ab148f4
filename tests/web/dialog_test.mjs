// The page as the dialog behaves: its refusals in the dialog's words, the keypad's rules, Reset
// password, the keys by keyboard and their names, Help and About.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { browserAndServer, button, byRole, cliRun, display, documentOf, enabled, inWorker, key, keyName, labels, openDocument, openPage, refusal, run, shown, text, type, value } from "../support/browser.mjs";

const blanks = " ".repeat(20);
const stars = (n) => "*".repeat(n) + " ".repeat(20 - n);

const both = browserAndServer();

// The page's memory limited by the test: the worker's memory made with a lower maximum, 32 MiB.
const lowMemory = inWorker(`{const M = WebAssembly.Memory; WebAssembly.Memory = function (d) { return new M({ ...d, maximum: 512 }); };}`);
// Each run held back for three seconds in the worker, so that the page can be seen during a run.
const slowRun = inWorker(`{const I = WebAssembly.Instance; WebAssembly.Instance = function (...a) {
  const { exports } = new I(...a);
  const Run = (n) => { for (const end = Date.now() + 3000; Date.now() < end;); return exports.Run(n); };
  return { exports: { ...exports, Run } };
};}`);

// A text of the tests' own statement of the program's texts, tests/support/texts.h.
function expected(name) {
  const source = readFileSync(new URL("../support/texts.h", import.meta.url), "utf8");
  const pieces = source.match(new RegExp(`${name} =([^;]*);`))[1].matchAll(/L"((?:[^"\\]|\\.)*)"/g);
  const escapes = { r: "\r", n: "\n", t: "\t" };
  return [...pieces]
    .map((m) => m[1].replace(/\\u([0-9a-fA-F]{4})|\\(.)/g, (_, hex, c) => (hex ? String.fromCharCode(parseInt(hex, 16)) : escapes[c] ?? c)))
    .join("");
}

const refusals = [
  { size: 0, caption: expected("SmallCaption"), text: expected("SmallText") },
  { size: 3, caption: expected("SmallCaption"), text: expected("SmallText") },
  { size: 2800001, caption: expected("BigCaption"), text: expected("BigText") },
  { size: 2800000, caption: expected("Warring"), text: "Memory is full", init: lowMemory },
];
for (const r of refusals) {
  test(`${r.size} bytes${r.init ? " in too little memory" : ""}: "${r.text}", nothing offered, all kept`, async () => {
    const { page, downloads, errors } = await openPage(both.browser, both.server.url, r.init);
    const doc = documentOf(r.size);
    await openDocument(page, doc.path);
    await page.locator("#output").fill("chosen.out");
    await type(page, "VELLORA");
    for (let again = 0; again < 2; ++again) {  // the document is kept: the same refusal again
      await button(page, "Run").click();
      assert.deepEqual(await refusal(page), { caption: r.caption, text: r.text });
      assert.equal(await display(page), stars(7));
      assert.ok(await enabled(page, "#run"));
      assert.equal(await value(page, "#output"), "chosen.out");
      assert.ok(!(await shown(page, "#ready")));
    }
    // The password kept: another document runs with it, as Open keeps it in the dialog.
    const small = documentOf(1000, 2);
    await openDocument(page, small.path);
    assert.ok((await run(page)).bytes.equals(cliRun(small.path, "VELLORA").bytes));
    assert.equal(downloads.length, 1);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });
}

test("a run goes on in the background: the page says it is working and answers meanwhile", async () => {
  const { page, errors } = await openPage(both.browser, both.server.url, slowRun);
  const doc = documentOf(2800000);
  await openDocument(page, doc.path);
  await type(page, "ABCDE");
  const out = run(page);
  await page.waitForFunction(() => document.getElementById("working").textContent === "Working\u2026");
  // Answered while the worker runs: a page that ran it itself would answer only after it.
  assert.deepEqual(await page.evaluate(() => [document.getElementById("working").textContent, document.getElementById("main").inert]),
                   ["Working\u2026", true]);
  assert.ok((await out).bytes.equals(cliRun(doc.path, "ABCDE").bytes));
  assert.equal(await text(page, "#working"), "");
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});

test("the download takes the name typed into the output field before Run", async () => {
  const { page } = await openPage(both.browser, both.server.url);
  const doc = documentOf(2000);
  await openDocument(page, doc.path);
  await page.locator("#output").fill("report-enc.txt");
  await type(page, "NAMED");
  const out = await run(page);
  assert.equal(out.name, "report-enc.txt");
  assert.ok(out.bytes.equals(cliRun(doc.path, "NAMED").bytes));
  await page.browserContext().close();
});

test("Run off below five characters, a 21st press changes nothing, a finished run clears the password", async () => {
  const { page, errors } = await openPage(both.browser, both.server.url);
  const doc = documentOf(1000);
  await openDocument(page, doc.path);
  assert.equal(await display(page), blanks);
  await type(page, "AAAB");
  assert.equal(await display(page), stars(4));
  assert.ok(!(await enabled(page, "#run")));
  const twenty = "AAAB" + "C".repeat(6) + "£x ()=Z9@$";
  await type(page, twenty.slice(4, 5));
  assert.ok(await enabled(page, "#run"));
  await type(page, twenty.slice(5));
  assert.equal(await display(page), stars(20));
  await key(page, "Q").click();
  const out = await run(page);
  assert.ok(out.bytes.equals(cliRun(doc.path, twenty).bytes), "the 21st key is not in the password");
  assert.equal(await display(page), blanks);
  assert.ok(!(await enabled(page, "#run")));
  assert.ok(await enabled(page, "#keypad button"));
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});

test("Reset password clears it and turns Run off; a dropped document opens as a chosen one", async () => {
  const { page, errors } = await openPage(both.browser, both.server.url);
  const doc = documentOf(5000);
  await page.evaluate((bytes) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], "dropped.bin"));
    document.getElementById("keypad").dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
  }, [...doc.bytes]);
  await page.waitForFunction(() => document.getElementById("output").value === "dropped(2).bin");
  await type(page, "KLMNOP");
  await button(page, "Reset password").click();
  await page.waitForFunction((b) => document.getElementById("password").textContent === b, {}, blanks);
  assert.ok(!(await enabled(page, "#run")));
  assert.ok((await enabled(page, "#keypad button")) && (await enabled(page, "#reset")));
  await type(page, "ZZZZZ");
  const out = await run(page);
  assert.equal(out.name, "dropped(2).bin");
  assert.ok(out.bytes.equals(cliRun(doc.path, "ZZZZZ").bytes));
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});

test("Tab moves from key to key, and Enter and Space type the key that has the focus", async () => {
  const { page, errors } = await openPage(both.browser, both.server.url);
  const doc = documentOf(300);
  await openDocument(page, doc.path);
  await type(page, "K");
  for (const press of ["Enter", " ", "Enter"]) {  // L, M, then N: the next row's first
    await page.keyboard.press("Tab");
    const before = await display(page);
    await page.keyboard.press(press);
    await page.waitForFunction((s) => document.getElementById("password").textContent !== s, {}, before);
  }
  await page.keyboard.press("Enter");  // N again
  await page.waitForFunction((s) => document.getElementById("password").textContent === s, {}, stars(5));
  assert.ok((await run(page)).bytes.equals(cliRun(doc.path, "KLMNN").bytes));
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});

test("every key is a button named by its label, the blank key and the times key by what they are", async () => {
  const { page } = await openPage(both.browser, both.server.url);
  assert.equal((await page.$$("#keypad button")).length, 52);
  for (const label of labels) {
    const keys = await page.$$(byRole("button", keyName(label)));
    assert.equal(keys.length, 1, `the key ${JSON.stringify(label)}`);
    assert.equal(await keys[0].evaluate((e) => e.textContent), label.trim());
  }
  await page.browserContext().close();
});

test("Help and About show the dialog's texts, the build code among them", async () => {
  const { page } = await openPage(both.browser, both.server.url);
  for (const [name, title, text] of [["Help", "HelpTitle", "HelpText"], ["About", "AboutTitle", "AboutText"]]) {
    await button(page, name).click();
    const box = await page.locator(byRole("dialog", expected(title))).waitHandle();
    assert.equal(await box.$eval(".text", (e) => e.textContent), expected(text).replaceAll("\r\n", "\n"));
    await (await box.$(byRole("button", "Close"))).click();
    await page.waitForFunction((b) => !b.open, {}, box);
  }
  await page.browserContext().close();
});
