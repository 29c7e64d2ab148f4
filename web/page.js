// The page: documents in, downloads out, and every press handed to the module in the worker.
// Built into one classic script after moduleBase64, memoryPages, maxPages and workerSource, because
// pages opened from the disk may load neither a .wasm file nor a worker's script of their own.
const $ = (id) => document.getElementById(id);
const controls = new Map([...document.querySelectorAll("[data-control]")].map((e) => [+e.dataset.control, e]));
const Warring = "Warring";
const stopped = "The page stopped working: reload it to start again";
let worker;
let doc = null; // the document open, the one shown: { name, bytes }
let reading = null; // the file chosen last, while it is read: it replaces doc only once read
let limit = 0; // the longest document the module takes; the rest of a longer one is not read
let busy = false;
let runOn = false; // Run as the module has it; the page also wants a document read and an output name
let saving = ""; // the name the running run's download gets

function setRun() {
  $("run").disabled = !runOn || !!reading || !$("output").value.trim();
}

function setEnabled(e, on) {
  if (e === $("run")) {
    runOn = on;
    setRun();
  } else if (e instanceof HTMLButtonElement) e.disabled = !on;
  else e.setAttribute("aria-disabled", String(!on));
}

function say(text) {
  $("working").textContent = text;
}

function working(on) {
  busy = on;
  $("main").inert = on;
  say(on ? "Working\u2026" : "");
}

function show(dialog) {
  if (!dialog.open) dialog.showModal();
  dialog.querySelector(".close").focus();
}

function box(text, caption = Warring) {
  $("box-text").textContent = text;
  $("box-caption").textContent = caption;
  show($("box"));
}

// The page itself has failed, and nothing in it can be trusted to work: it says so and stays still.
function fail(text) {
  worker?.terminate();
  worker = null;
  working(false);
  runOn = false;
  for (const e of $("main").querySelectorAll(".row button, #keypad button, input")) e.disabled = true;
  box(text);
}

function offer(bytes, name) {
  const a = $("download");
  if (a.href.startsWith("blob:")) URL.revokeObjectURL(a.href);
  $("ready").hidden = !bytes;
  if (!bytes) return;
  a.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  a.download = name;
  a.textContent = name;
  a.click();
}

// The output's first name: the document's with "(2)" before its extension, or after a name without
// one, as the dialog names an output without one; a browser saves both into the same folder.
function outputName(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? `${name.slice(0, dot)}(2)${name.slice(dot)}` : `${name}(2)`;
}

// The name's last characters and the size always show; a longer name gives way at its start.
function showDocument(file) {
  const [head, tail, size] = $("document").children;
  const chars = [...file.name];
  const cut = Math.max(0, chars.length - 12);
  head.textContent = chars.slice(0, cut).join("");
  tail.textContent = chars.slice(cut).join("");
  size.textContent = `, ${file.size.toLocaleString("en")} bytes`;
  $("document").title = file.name;
}

async function open(file) {
  reading = file;
  setRun();
  const bytes = await file.slice(0, limit).arrayBuffer().catch(() => null);
  if (reading !== file) return; // chosen meanwhile, a later one wins
  reading = null;
  if (!bytes) {
    setRun();
    box("Can't open file 1");
    return;
  }
  doc = { name: file.name, bytes };
  showDocument(file);
  $("output").value = outputName(file.name);
  $("output").disabled = false;
  offer(null);
  say("");
  setRun();
  worker.postMessage({ opened: true });
}

function heard({ data }) {
  if (data.text) controls.get(data.text[0]).textContent = data.text[1];
  else if (data.enable) setEnabled(controls.get(data.enable[0]), data.enable[1]);
  else if (data.box) {
    say(data.box[0]);
    box(...data.box);
  } else if (data.refused) {
    busy = false;
    $("main").inert = false;
  } else if (data.done) {
    offer(data.done, saving);
    performance.measure("run", "run-start");
    working(false);
    $("download").focus();
  } else if (data.ready) {
    limit = data.ready;
    $("open").disabled = false;
    performance.mark("ready");
  } else if (data.failed) fail("This browser gives the page too little memory");
}

try {
  worker = new Worker(URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" })));
  worker.onmessage = heard;
  worker.onerror = worker.onmessageerror = (e) => {
    e.preventDefault();
    fail(stopped);
  };
  const module = Uint8Array.from(atob(moduleBase64), (c) => c.charCodeAt(0));
  worker.postMessage({ module: module.buffer, pages: memoryPages, maxPages }, [module.buffer]);
} catch {
  fail(stopped);
}

$("open").addEventListener("click", () => $("file").click());
$("file").addEventListener("change", () => {
  if ($("file").files.length) open($("file").files[0]);
  $("file").value = "";
});
addEventListener("dragover", (e) => e.preventDefault());
addEventListener("drop", (e) => {
  e.preventDefault();
  const { files, items } = e.dataTransfer;
  if (!files.length || !limit || !worker) return;
  if (busy) say("Working\u2026 The document dropped is not opened: drop it again once the run is done.");
  else if (files.length > 1) box("Drop one document at a time");
  else if (items[0]?.webkitGetAsEntry?.()?.isDirectory) box("A folder can't be opened, only a document");
  else open(files[0]);
});
for (const key of $("keypad").querySelectorAll("button"))
  key.addEventListener("click", () => worker.postMessage({ key: +key.dataset.control }));
$("reset").addEventListener("click", () => worker.postMessage({ reset: true }));
$("output").addEventListener("input", setRun);
$("run").addEventListener("click", () => {
  if (busy || !doc || $("run").disabled) return;
  saving = $("output").value;
  working(true);
  offer(null);
  performance.clearMarks("run-start");
  performance.clearMeasures("run");
  performance.mark("run-start");
  worker.postMessage({ run: { bytes: doc.bytes, name: doc.name, output: saving } });
});
$("help-button").addEventListener("click", () => show($("help")));
$("about-button").addEventListener("click", () => show($("about")));
for (const d of document.querySelectorAll("dialog"))
  d.querySelector(".close").addEventListener("click", () => d.close());
