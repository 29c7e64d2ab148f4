// Builds the page from the module and the page's sources: velloran-alder.html, one file that needs
// no other, with the dialog's own texts and keypad, taken from its resource script, its style, and one
// classic script with the module in it, each inline and allowed by its hash in the page's policy.
// Usage: node build.mjs MODULE.wasm MEMORY-PAGES MAXIMUM-PAGES OUTPUT-FOLDER
import { createHash } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const [wasm, pages, maxPages, out] = process.argv.slice(2);
const here = fileURLToPath(new URL(".", import.meta.url));
const read = (path) => readFileSync(join(here, path), "utf8");

const defines = new Map([...read("../resources/ids.h").matchAll(/^#define\s+(\w+)\s+(.+?)\s*$/gm)].map((m) => [m[1], m[2]]));
const rc = read("../resources/velloran.rc");

// The text of a run of C string literals and macros, as the resource compiler joins them.
function literal(source) {
  let text = "";
  for (const [, str, name] of source.matchAll(/"((?:[^"\\]|\\.)*)"|([A-Z_]\w*)/g)) {
    if (name) text += literal(defines.get(name));
    else text += str.replace(/\\(.)/g, (_, c) => ({ r: "\r", n: "\n", t: "\t" })[c] ?? c);
  }
  return text;
}

function block(id) {
  const m = rc.match(new RegExp(`^${id} DIALOGEX[^]*?^CAPTION ("[^"]*")[^]*?^\\{([^]*?)^\\}`, "m"));
  return { caption: literal(m[1]), body: m[2] };
}

// The main dialog's controls: text by identifier, and the keys in keypad order.
const main = block("IDD_MAIN");
const texts = new Map();
const keys = [];
for (const [, text, id] of main.body.matchAll(/^\s*(?:PUSHBUTTON|LTEXT)\s+("(?:[^"\\]|\\.)*")\s*,\s*(\w+)/gm)) {
  texts.set(id, literal(text));
  if (id.startsWith("IDC_KEY_")) keys.push({ label: literal(text), id: defines.get(id) });
}
// Keys whose label a screen reader would not say as what they are: none at all, and a letter x.
const spoken = { "": "blank key", x: "times" };
const esc = (s) => s.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
const keypad = keys
  .map((k) => {
    const name = k.label in spoken ? ` aria-label="${spoken[k.label]}"` : "";
    return `    <button type="button" data-control="${k.id}" disabled${name}>${esc(k.label)}</button>`;
  })
  .join("\n");

const boxText = (id) => literal(block(id).body.match(/LTEXT\s+([^]*?),\s*IDC_TEXT/)[1]).replaceAll("\r\n", "\n");
const script = `"use strict";
(() => {
const memoryPages = ${Number(pages)}, maxPages = ${Number(maxPages)};
const moduleBase64 = "${readFileSync(wasm).toString("base64")}";
const workerSource = ${JSON.stringify(read("worker.js"))};
${read("page.js")}})();
`;
const style = read("page.css");
// Inline, neither may end its element early.
if (/<\/script/i.test(script) || /<\/style/i.test(style)) throw new Error("an end tag inside the inline script or style");
const hash = (text) => `sha256-${createHash("sha256").update(text).digest("base64")}`;

const fill = {
  title: main.caption,
  keypad,
  helpTitle: block("IDD_HELP").caption,
  help: esc(boxText("IDD_HELP")),
  aboutTitle: block("IDD_ABOUT").caption,
  about: esc(boxText("IDD_ABOUT")),
  style,
  styleHash: hash(style),
  script,
  scriptHash: hash(script),
};
const html = read("page.html").replace(/\{\{(\w+)(:id)?\}\}/g, (_, name, id) => {
  if (id) return defines.get(name);
  const value = fill[name] ?? (texts.has(name) ? esc(texts.get(name)) : undefined);
  if (value === undefined) throw new Error(`page.html: nothing for {{${name}}}`);
  return value;
});

// The page, and nothing else.
mkdirSync(out, { recursive: true });
for (const f of readdirSync(out)) rmSync(join(out, f), { recursive: true });
writeFileSync(join(out, "velloran-alder.html"), html);
