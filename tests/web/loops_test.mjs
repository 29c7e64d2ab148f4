// The page's module in Node's own WebAssembly, outside the browser, with each kind of its loops of
// expansion and compaction forced in turn: the same bytes as the Linux command line's in every size
// class and at each length's remainder modulo 8, with keys over the whole keypad.
// With VELLORAN_PAGE the page's folder and VELLORAN_CLI the command line.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import assert from "node:assert/strict";

const pageDir = process.env.VELLORAN_PAGE;
const work = mkdtempSync(join(tmpdir(), "velloran-loops-"));
after(() => rmSync(work, { recursive: true, force: true }));

// The module and its memory as the page's script holds them, and the keys as the page shows them.
const script = readFileSync(join(pageDir, "velloran-alder.html"), "utf8");
const number = (name) => Number(script.match(new RegExp(`${name} = (\\d+)`))[1]);
const wasm = Buffer.from(script.match(/moduleBase64 = "([^"]*)"/)[1], "base64");
const unescape = (s) => s.replace(/&#(\d+);/g, (_, c) => String.fromCharCode(Number(c)));
const keys = [...script.matchAll(/data-control="(\d+)"[^>]*>([^<]*)<\/button>/g)]
  .map((m) => ({ id: Number(m[1]), label: unescape(m[2]) }))
  .filter((k) => k.label.length <= 1)
  .map((k) => ({ ...k, label: k.label || " " }));  // the key without label is typed as a blank
assert.equal(keys.length, 52);

const memory = new WebAssembly.Memory({ initial: number("memoryPages"), maximum: number("maxPages") });
const boxes = [];
const { instance } = await WebAssembly.instantiate(wasm, {
  env: { memory },
  page: { text() {}, enable() {}, box: (text, caption) => boxes.push([text, caption]) },
});
const api = instance.exports;
api._initialize();
assert.ok(api.Start());
api.Opened();

// Twenty keys, a different twenty for each length, so that all 52 are pressed between them.
const passwordOf = (n) => Array.from({ length: 20 }, (_, i) => keys[(n * 7 + i * 11) % 52]);

function documentOf(size) {
  const bytes = Buffer.alloc(size);
  let x = size >>> 0;
  for (let i = 0; i < size; ++i) {
    x = (x * 1664525 + 1013904223) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

function pageRun(doc, password) {
  new Uint8Array(memory.buffer, api.DocBytes(), doc.length).set(doc);
  for (const k of password) api.PressKey(k.id);
  assert.ok(api.Run(doc.length), `a run of ${doc.length} bytes is refused: ${JSON.stringify(boxes)}`);
  return Buffer.from(new Uint8Array(memory.buffer, api.OutBytes(), api.OutLen()));
}

function cliRun(doc, password) {
  const [input, pass, out] = ["doc", "pass", "out"].map((f) => join(work, f));
  writeFileSync(input, doc);
  writeFileSync(pass, password.map((k) => k.label).join("") + "\n");
  execFileSync(process.env.VELLORAN_CLI, ["--password-file", pass, "--force", "-o", out, input]);
  return readFileSync(out);
}

const lengths = [4, 131, 301, 4301].flatMap((n) => Array.from({ length: 8 }, (_, r) => n + r)).concat([1_800_301, 2_800_000]);
const expected = new Map(lengths.map((n) => [n, cliRun(documentOf(n), passwordOf(n))]));
const widest = new Int32Array(memory.buffer, api.WidestLoops(), 1)[0];
for (let kind = 0; kind <= widest; ++kind) {
  test(`the module's loops of kind ${kind} give the command line's bytes`, () => {
    new Int32Array(memory.buffer, api.WidestLoops(), 1)[0] = kind;
    for (const n of lengths) {
      const doc = documentOf(n);
      const out = pageRun(doc, passwordOf(n));
      assert.ok(!out.equals(doc), `${n} bytes: the output is the document`);
      assert.ok(out.equals(expected.get(n)), `${n} bytes: not the command line's output`);
    }
  });
}
