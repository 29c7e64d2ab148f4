// The run, away from the page so that it stays responsive: the module with the encoder and the
// password entry, driven by the page's messages. What the module shows goes back as messages.
"use strict";
let memory, api;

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

async function start(bytes, pages, maxPages) {
  memory = new WebAssembly.Memory({ initial: pages, maximum: maxPages });
  const { instance } = await WebAssembly.instantiate(bytes, { env: { memory }, page });
  api = instance.exports;
  api._initialize();
  postMessage(api.Start() ? { ready: api.DocLimit() } : { failed: true });
}

function run({ bytes, name, output }) {
  const length = Math.min(bytes.byteLength, api.DocLimit());
  new Uint8Array(memory.buffer, api.DocBytes(), length).set(new Uint8Array(bytes, 0, length));
  putText(api.OpenName(), name);
  putText(api.SaveName(), output);
  if (!api.Run(length)) {
    postMessage({ refused: true });
    return;
  }
  const out = new Uint8Array(memory.buffer, api.OutBytes(), api.OutLen()).slice();
  postMessage({ done: out.buffer }, [out.buffer]);
}

onmessage = ({ data }) => {
  if (data.module) start(data.module, data.pages, data.maxPages);
  else if (data.opened) api.Opened();
  else if (data.key) api.PressKey(data.key);
  else if (data.reset) api.ResetPassword();
  else if (data.run) run(data.run);
};
