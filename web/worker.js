// The run, away from the page so that it stays responsive: the module with the encoder and the
// password entry, driven by the page's messages. What the module shows goes back as messages.
"use strict";
let compiled, sizes, memory, api;

// The module's wide characters are 32 bits each.
function textAt(at) {
  const cells = new Uint32Array(memory.buffer, at);
  let text = "";
  for (let i = 0; cells[i]; ++i) text += String.fromCodePoint(cells[i]);
  return text;
}

function putText(at, text) {
  const max = api.NameLen();
  const cells = new Uint32Array(memory.buffer, at, max + 1);
  let n = 0;
  for (const c of text) {
    if (n === max) break;
    cells[n++] = c.codePointAt(0);
  }
  cells[n] = 0;
}

const page = {
  text: (control, at) => postMessage({ text: [control, textAt(at)] }),
  enable: (control, on) => postMessage({ enable: [control, !!on] }),
  box: (text, caption) => postMessage({ box: [textAt(text), textAt(caption)] }),
};

// A new instance on a new memory: nothing an earlier one held goes with it.
// False when the browser refuses the memory.
function fresh() {
  try {
    memory = new WebAssembly.Memory({ initial: sizes.pages, maximum: sizes.maxPages });
  } catch {
    return false;
  }
  api = new WebAssembly.Instance(compiled, { env: { memory }, page }).exports;
  api._initialize();
  return api.Start();
}

function start(bytes, pages, maxPages) {
  compiled = new WebAssembly.Module(bytes);
  sizes = { pages, maxPages };
  postMessage(fresh() ? { ready: api.DocLimit() } : { failed: true });
}

// Once the output is offered the worker keeps neither it nor the document: a refused run leaves the
// document in place of none, a finished one is followed by a new instance, its password gone anyway.
function run({ bytes, name, output }) {
  const length = Math.min(bytes.byteLength, api.DocLimit());
  const docBytes = () => new Uint8Array(memory.buffer, api.DocBytes(), length); // anew: memory grows
  docBytes().set(new Uint8Array(bytes, 0, length));
  putText(api.OpenName(), name);
  putText(api.SaveName(), output);
  if (!api.Run(length)) {
    docBytes().fill(0);
    postMessage({ refused: true });
    return;
  }
  const out = new Uint8Array(memory.buffer, api.OutBytes(), api.OutLen()).slice();
  postMessage({ done: out.buffer }, [out.buffer]);
  if (!fresh()) postMessage({ failed: true });
  else api.Opened();
}

// A module that fails (it does not compile, or traps) throws here: the page hears it as the worker's
// error, and stops.
onmessage = ({ data }) => {
  if (data.module) start(data.module, data.pages, data.maxPages);
  else if (data.opened) api.Opened();
  else if (data.key) api.PressKey(data.key);
  else if (data.reset) api.ResetPassword();
  else if (data.run) run(data.run);
};
