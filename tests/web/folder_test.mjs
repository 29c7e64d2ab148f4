// The page built in a copy of the source whose path holds a blank and a letter beyond ASCII, as a clone
// there builds it: the same files as this build's page, which work when opened from there.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, cpSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { browserAndServer, cliRun, documentOf, fileUrl, openDocument, openPage, pageDir, run, type, work } from "../support/browser.mjs";

const source = fileURLToPath(new URL("../..", import.meta.url));
const both = browserAndServer();

test("built in a folder named with a blank and an umlaut, the page is the same and works from there", async () => {
  const clone = join(work, "Jörg's files", "velloran alder");
  for (const name of readdirSync(source))
    if (!["build", ".git", "node_modules"].includes(name)) cpSync(join(source, name), join(clone, name), { recursive: true });
  for (const step of [["--preset", "wasm"], ["--build", "--preset", "wasm"]])
    execFileSync("cmake", step, { cwd: clone, stdio: ["ignore", "ignore", "inherit"] });
  const built = join(clone, "build", "web");
  assert.deepEqual(readdirSync(built), readdirSync(pageDir));
  for (const name of readdirSync(pageDir))
    assert.ok(readFileSync(join(built, name)).equals(readFileSync(join(pageDir, name))), `${name} is the same`);

  const { page } = await openPage(both.browser, fileUrl(built));
  const doc = join(clone, "Brief an Jörg.txt");
  copyFileSync(documentOf(5000).path, doc);
  await openDocument(page, doc);
  await type(page, "JORG5");
  assert.ok((await run(page)).bytes.equals(cliRun(doc, "JORG5").bytes));
});
