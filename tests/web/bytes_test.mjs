// The page's outputs against the Linux command line's, byte for byte, for a document of every size
// class, with passwords over all 52 keys between them typed on the keypad; each decodes the other's.
// The argument says how the page is opened: "served" from a static server, "file" from the disk.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserAndServer, cliRun, documentOf, fileUrl, labels, openDocument, openPage, run, save, type } from "../support/browser.mjs";

const how = process.argv[2];
const sizes = [4, 130, 131, 300, 301, 4300, 4301, 1800300, 1800301, 2800000];

// Six keys each, the ten of them over all 52, and the first of them repeated: occurrence numbers to 7.
const passwords = sizes.map((_, i) => {
  const six = Array.from({ length: 6 }, (_, k) => labels[(6 * i + k) % labels.length]);
  return six.join("") + six[0].repeat(i % 7);
});
assert.equal(new Set(passwords.join("")).size, 52);

const both = browserAndServer();
let session;  // one page for all the runs, opened by the first

for (const [i, size] of sizes.entries()) {
  test(`${size} bytes, password ${JSON.stringify(passwords[i])}, page opened ${how}`, async () => {
    session ??= await openPage(both.browser, how === "served" ? both.server.url : fileUrl());
    const { page } = session;
    const doc = documentOf(size);
    await openDocument(page, doc.path);
    await type(page, passwords[i]);
    const encoded = await run(page);
    assert.equal(encoded.name, `document-${size}-1(2).bin`);
    const theirs = cliRun(doc.path, passwords[i]);
    assert.ok(encoded.bytes.equals(theirs.bytes), "the page's output is the command line's");
    assert.ok(!encoded.bytes.equals(doc.bytes));

    // The page decodes the command line's output, and the command line the page's.
    await openDocument(page, theirs.path);
    await type(page, passwords[i]);
    assert.ok((await run(page)).bytes.equals(doc.bytes), "the page decodes the command line's output");
    assert.ok(cliRun(save(encoded.bytes, `page-${size}.out`), passwords[i]).bytes.equals(doc.bytes));
    assert.deepEqual(session.errors, []);
  });
}
