// The page's run of the largest document in headless Chromium, measured in the page from the
// document's bytes to the download's, against the Linux command line's run of it in its own process;
// the page's load time and the size of its file.
// With VELLORAN_PAGE the page's folder and VELLORAN_CLI the command line, as ./velloran bench sets them.
import { statSync } from "node:fs";
import { join } from "node:path";
import { cliRun, documentOf, fileUrl, launch, openDocument, openPage, pageDir, pageFile, run, type } from "../tests/web/browser.mjs";

const rounds = 5;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const doc = documentOf(2_800_000);

const browser = await launch();
const loads = [], runs = [];
for (let i = 0; i < rounds; ++i) {
  const { page, context } = await openPage(browser, fileUrl());
  loads.push(await page.evaluate(() => performance.getEntriesByName("ready")[0].startTime));
  await openDocument(page, doc.path);
  await type(page, "VELLORA");
  await run(page);
  runs.push(await page.evaluate(() => performance.getEntriesByName("run")[0].duration));
  await context.close();
}
await browser.close();

const cli = [];
for (let i = 0; i < rounds; ++i) {
  const start = performance.now();
  cliRun(doc.path, "VELLORA");
  cli.push(performance.now() - start);
}

const size = statSync(join(pageDir, pageFile)).size;
const ms = (x) => `${x.toFixed(0)} ms`;
console.log(`page, 2,800,000 bytes, first run in a fresh page (median of ${rounds}): ${ms(median(runs))}`);
console.log(`command line, the same run in its own process (median of ${rounds}): ${ms(median(cli))}`);
console.log(`ratio: ${(median(runs) / median(cli)).toFixed(2)}`);
console.log(`page load, to the module ready (median of ${rounds}): ${ms(median(loads))}`);
console.log(`${pageFile}: ${size} bytes (${(size / 1024).toFixed(1)} KiB)`);
