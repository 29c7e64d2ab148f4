// The page: documents in, downloads out, and every press handed to the module in the worker.
// Built into one classic script after moduleBase64, memoryPages, maxPages and workerSource, because
// pages opened from the disk may load neither a .wasm file nor a worker's script of their own.
const $ = (id) => document.getElementById(id);
const controls = new Map([...document.querySelectorAll("[data-control]")].map((e) => [+e.dataset.control, e]));
const worker = new Worker(URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" })));
let doc = null; // the document open: { name, bytes }
let limit = 0; // the longest document the module takes; the rest of a longer one is not read
let busy = false;

function setEnabled(e, on) {
  if (e instanceof HTMLButtonElement) e.disabled = !on;
  else e.setAttribute("aria-disabled", String(!on));
}

function working(on) {
  busy = on;
  $("main").inert = on;
  $("status").textContent = on ? "Working\u2026" : "";
}

function show(dialog) {
  dialog.showModal();
  dialog.querySelector(".close").focus();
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

async function open(file) {
  if (busy || !limit) return;
  const bytes = await file.slice(0, limit).arrayBuffer();
  doc = { name: file.name, bytes };
  $("document").textContent = `${file.name}, ${file.size.toLocaleString("en")} bytes`;
  $("output").value = file.name;
  $("output").disabled = false;
  offer(null);
  worker.postMessage({ opened: true });
}

worker.onmessage = ({ data }) => {
  if (data.text) controls.get(data.text[0]).textContent = data.text[1];
  else if (data.enable) setEnabled(controls.get(data.enable[0]), data.enable[1]);
  else if (data.box) {
    $("box-text").textContent = data.box[0];
    $("box-caption").textContent = data.box[1];
    show($("box"));
  } else if (data.refused) working(false);
  else if (data.done) {
    offer(data.done, $("output").value);
    performance.measure("run", "run-start");
    working(false);
  } else if (data.ready) {
    limit = data.ready;
    $("open").disabled = false;
    performance.mark("ready");
  } else if (data.failed) $("status").textContent = "This browser gives the page too little memory.";
};

const module = Uint8Array.from(atob(moduleBase64), (c) => c.charCodeAt(0));
worker.postMessage({ module: module.buffer, pages: memoryPages, maxPages }, [module.buffer]);

$("open").addEventListener("click", () => $("file").click());
$("file").addEventListener("change", () => {
  if ($("file").files.length) open($("file").files[0]);
  $("file").value = "";
});
addEventListener("dragover", (e) => e.preventDefault());
addEventListener("drop", (e) => {
  e.preventDefault();
  if (e.dataTransfer.files.length) open(e.dataTransfer.files[0]);
});
for (const key of $("keypad").querySelectorAll("button"))
  key.addEventListener("click", () => worker.postMessage({ key: +key.dataset.control }));
$("reset").addEventListener("click", () => worker.postMessage({ reset: true }));
$("run").addEventListener("click", () => {
  if (busy || !doc) return;
  working(true);
  offer(null);
  performance.clearMarks("run-start");
  performance.clearMeasures("run");
  performance.mark("run-start");
  worker.postMessage({ run: { bytes: doc.bytes, name: doc.name, output: $("output").value } });
});
$("help-button").addEventListener("click", () => show($("help")));
$("about-button").addEventListener("click", () => show($("about")));
for (const d of document.querySelectorAll("dialog"))
  d.querySelector(".close").addEventListener("click", () => d.close());
