// The page's run of the largest document in headless Chromium, measured in the page from the
// document's bytes to the download's, against the Linux command line's run of it in its own process,
// in pairs, one of each in turn; the page's load time and the size of its file. It checks what it
// measures, never a time: every output differs from the document and is the command line's; a failed
// check ends it with exit status 1.
// With VELLORAN_PAGE the page's folder and VELLORAN_CLI the command line, as ./velloran bench sets them;
// with --checks, two pairs only, for the checks.
import { statSync } from "node:fs";
import { join } from "node:path";
import { cliRun, documentOf, fileUrl, launch, openDocument, openPage, pageDir, pageFile, run, type } from "../tests/support/browser.mjs";

const rounds = process.argv.includes("--checks") ? 2 : 7;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const doc = documentOf(2_800_000);
const password = "VELLORA";

function check(ok, what) {
  if (ok) return;
  console.error(`benchmark check failed: ${what}`);
  process.exit(1);
}

const browser = await launch();
const loads = [], runs = [], cli = [];
for (let i = 0; i < rounds; ++i) {
  const start = performance.now();
  const expected = cliRun(doc.path, password);
  cli.push(performance.now() - start);

  const { page, context } = await openPage(browser, fileUrl());
  loads.push(await page.evaluate(() => performance.getEntriesByName("ready")[0].startTime));
  await openDocument(page, doc.path);
  await type(page, password);
  const out = await run(page);
  runs.push(await page.evaluate(() => performance.getEntriesByName("run")[0].duration));
  await context.close();
  check(!out.bytes.equals(doc.bytes), "the page's output of the largest document equals its input");
  check(out.bytes.equals(expected.bytes), "the page's output of the largest document is not the command line's");
}
await browser.close();

const size = statSync(join(pageDir, pageFile)).size;
const ms = (x) => `${x.toFixed(0)} ms`;
console.log(`page, 2,800,000 bytes, first run in a fresh page (median of ${rounds}, in turns): ${ms(median(runs))}`);
console.log(`command line, the same run in its own process (median of ${rounds}, in turns): ${ms(median(cli))}`);
console.log(`ratio: ${(median(runs) / median(cli)).toFixed(2)}`);
console.log(`page load, to the module ready (median of ${rounds}): ${ms(median(loads))}`);
console.log(`${pageFile}: ${size} bytes (${(size / 1024).toFixed(1)} KiB)`);
