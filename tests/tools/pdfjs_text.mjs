// Prints the text of every page of a PDF as pdf.js extracts it: one line per text item's line, pages apart.
//   node pdfjs_text.mjs FILE.pdf        (PDFJS_DIST: the folder of the pdfjs-dist package)
import path from "node:path";
import { pathToFileURL } from "node:url";
import { readFile } from "node:fs/promises";

const dist = process.env.PDFJS_DIST;
if (!dist || process.argv.length < 3) {
    console.error("usage: PDFJS_DIST=folder node pdfjs_text.mjs FILE.pdf");
    process.exit(2);
}
const pdfjs = await import(pathToFileURL(path.join(dist, "legacy/build/pdf.mjs")).href);
const data = new Uint8Array(await readFile(process.argv[2]));
const doc = await pdfjs.getDocument({ data, verbosity: 0, useSystemFonts: false, disableFontFace: true }).promise;
let out = "";
for (let n = 1; n <= doc.numPages; ++n) {
    const content = await (await doc.getPage(n)).getTextContent();
    for (const item of content.items) out += item.str + (item.hasEOL ? "\n" : "");
    out += "\n\f";
}
process.stdout.write(out);
