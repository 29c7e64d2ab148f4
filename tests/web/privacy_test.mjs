// Nothing leaves the machine: through a whole run the browser asks for the page's own file and
// nothing else, and stores nothing. The screenshot of the README is taken here too.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { browserAndServer, browserName, button, byRole, documentOf, fileUrl, openDocument, openPage, ready, run, type } from "../support/browser.mjs";

const icon = "data:,";

const both = browserAndServer();

// A whole run: a document opened, seven keys, Run, the download; then Help and About.
async function wholeRun(session) {
  const { page } = session;
  await openDocument(page, documentOf(4301).path);
  await type(page, "SECRET7");
  await run(page);
  for (const name of ["Help", "About"]) {
    await button(page, name).click();
    await page.locator(`dialog[open] ${byRole("button", "Close")}`).click();
    await page.waitForFunction(() => !document.querySelector("dialog[open]"));
  }
}

// What the browser keeps of the page: cookies, storage, databases and caches.
async function stored(session) {
  const cookies = await session.context.cookies();
  const inPage = await session.page.evaluate(async () => ({
    cookie: document.cookie,
    local: localStorage.length,
    session: sessionStorage.length,
    databases: (await indexedDB.databases()).length,
    caches: self.caches ? (await caches.keys()).length : 0,
  }));
  return { cookies, ...inPage };
}
const nothing = { cookies: [], cookie: "", local: 0, session: 0, databases: 0, caches: 0 };

test("served: the page asks its server for itself only, and nothing else is asked for", async () => {
  const session = await openPage(both.browser, both.server.url);
  await wholeRun(session);
  assert.deepEqual([...new Set(both.server.requests)], ["/"]);
  // Besides them only what the page made itself: the worker's script and the download, as blob: URLs,
  // and its empty icon, which keeps a browser from asking for one.
  const others = session.requests.filter((u) => !u.startsWith(`${both.server.url}`) && !u.startsWith(`blob:${both.server.url.slice(0, -1)}/`) && u !== icon);
  assert.deepEqual(others, []);
  assert.deepEqual(await stored(session), nothing);
  assert.deepEqual(session.errors, []);
  await session.page.setViewport({ width: 720, height: 420 });
  await session.page.reload();
  await ready(session.page);
  await openDocument(session.page, documentOf(5000).path);
  await type(session.page, "VELLORA");
  await session.page.screenshot({ path: join(process.env.VELLORAN_OUT, `screenshot-page-${browserName}.png`) });
  await session.context.close();
});

test("from the disk: the page loads nothing but itself, and stores nothing", async () => {
  const session = await openPage(both.browser, fileUrl());
  await wholeRun(session);
  const others = session.requests.filter((u) => u !== fileUrl() && !u.startsWith("blob:") && u !== icon);
  assert.deepEqual(others, []);
  assert.deepEqual((await stored(session)).cookie, "");
  assert.equal((await stored(session)).local, 0);
  assert.deepEqual(session.errors, []);
  await session.context.close();
});
