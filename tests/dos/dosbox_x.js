#!/usr/bin/env node
// Run DOSBox-X headless: the WebAssembly build of the emulators package
// (node_modules, package.json at the repository's root), driven by node.
//
//   node dosbox_x.js [--dir EMU=HOST]... [--until EMU_FILE]... CONF...
//
// The emulated machine has its own file system in memory. Each --dir copies
// the host folder HOST (its files and subfolders) to EMU in it before the
// start, so that the configuration can mount EMU as a drive; EMU is relative
// to the emulator's current folder ("." is that folder itself, where a
// player's "mount c ." points). The CONF files are joined in their order into
// the one configuration DOSBox-X reads ([autoexec] sections add up as
// DOSBox's own do across files).
//
// DOSBox-X here does not end on the shell's "exit", so the run ends when one
// of the --until files exists in the emulated file system (a marker that the
// [autoexec] writes last, or the key feeder's STALL.TXT), or on SIGTERM or
// SIGINT. Then what each EMU holds replaces HOST's content, as a mounted host
// folder would have it: files the program removed are gone, those it wrote are
// there. What DOSBox-X prints on its console goes to standard output.
//
// Exit code: 0 after an --until file, 2 for bad arguments or a failed start,
// 3 when the run was ended by a signal, 4 when DOSBox-X ended by itself.
"use strict";

const fs = require("fs");
const path = require("path");

const DIST = path.join(__dirname, "..", "..", "node_modules", "emulators", "dist");
const POLL_MS = 100;        // how often the emulated file system is looked at
const SETTLE_MS = 300;      // after an --until file: for the last writes to be closed
const CONF_PATH = ".jsdos/dosbox.conf";

function usage(message) {
  process.stderr.write(`dosbox_x.js: ${message}\n` +
    "usage: node dosbox_x.js [--dir EMU=HOST]... [--until EMU_FILE]... CONF...\n");
  process.exit(2);
}

function parseArgs(argv) {
  const dirs = [], until = [], confs = [];
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === "--dir" || a === "--until") {
      if (i + 1 >= argv.length) usage(`${a} needs a value`);
      const v = argv[++i];
      if (a === "--until") {
        until.push(normal(v));
        continue;
      }
      const eq = v.indexOf("=");
      if (eq <= 0) usage(`--dir wants EMU=HOST, not ${v}`);
      const host = v.slice(eq + 1);
      if (!fs.existsSync(host) || !fs.statSync(host).isDirectory()) usage(`no folder ${host}`);
      dirs.push({ emu: normal(v.slice(0, eq)), host });
    } else if (a.startsWith("--")) {
      usage(`unknown option ${a}`);
    } else {
      confs.push(a);
    }
  }
  if (!confs.length) usage("no configuration file");
  if (!until.length) usage("no --until file: the run would never end");
  return { dirs, until, confs };
}

// An emulated path without "./" or a trailing "/": "." for the current folder.
function normal(p) {
  const parts = p.split("/").filter((s) => s && s !== ".");
  return parts.length ? parts.join("/") : ".";
}

function join(dir, name) {
  return dir === "." ? name : `${dir}/${name}`;
}

// Every file below host folder `host`, as paths relative to it.
function hostFiles(host, rel = "") {
  const out = [];
  for (const entry of fs.readdirSync(path.join(host, rel), { withFileTypes: true })) {
    const r = rel ? `${rel}/${entry.name}` : entry.name;
    if (entry.isDirectory()) out.push(...hostFiles(host, r));
    else if (entry.isFile()) out.push(r);
  }
  return out;
}

// The node of fsTree() at emulated path p, or null.
function subtree(root, p) {
  let node = root;
  if (p === ".") return node;
  for (const name of p.split("/")) {
    node = (node.nodes || []).find((n) => n.name === name);
    if (!node) return null;
  }
  return node;
}

// Files below a tree node as paths relative to it; folders listed in `skip`
// (emulated paths of other --dir folders and the emulator's own) are passed over.
function treeFiles(node, at, skip, rel = "") {
  const files = [], folders = [];
  for (const n of node.nodes || []) {
    const r = rel ? `${rel}/${n.name}` : n.name;
    if (n.nodes === null) {
      files.push(r);
    } else if (!skip.includes(join(at, r))) {
      folders.push(r);
      const sub = treeFiles(n, at, skip, r);
      files.push(...sub.files);
      folders.push(...sub.folders);
    }
  }
  return { files, folders };
}

async function main() {
  const { dirs, until, confs } = parseArgs(process.argv.slice(2));
  const conf = confs.map((c) => fs.readFileSync(c, "latin1")).join("\n");
  // The emulator takes each file's whole ArrayBuffer: a Buffer of node's
  // pool would bring the bytes around it, so every file gets a buffer of its own.
  const init = [{ path: CONF_PATH, contents: new Uint8Array(Buffer.from(conf, "latin1")) }];
  for (const d of dirs) {
    const files = hostFiles(d.host);
    // A folder reaches the emulated file system only through a file in it.
    if (!files.length) usage(`${d.host} holds no file: DOSBox-X could not mount it`);
    for (const f of files) {
      init.push({ path: join(d.emu, f), contents: new Uint8Array(fs.readFileSync(path.join(d.host, f))) });
    }
  }

  require(path.join(DIST, "emulators.js"));
  const emulators = globalThis.emulators;
  emulators.pathPrefix = DIST + "/";
  let ci;
  try {
    ci = await emulators.dosboxXNode(init);
  } catch (e) {
    process.stderr.write(`dosbox_x.js: DOSBox-X did not start: ${e && e.message}\n`);
    process.exit(2);
  }
  ci.events().onStdout((text) => process.stdout.write(text.replace(/\x1b\[[0-9;]*m/g, "") + "\n"));

  let reason = null;
  const stop = (why) => { if (!reason) reason = why; };
  process.on("SIGTERM", () => stop("signal"));
  process.on("SIGINT", () => stop("signal"));
  ci.events().onExit(() => stop("exit"));

  let tree = null;
  while (!reason) {
    await new Promise((r) => setTimeout(r, POLL_MS));
    if (reason) break;
    tree = await ci.fsTree();
    if (until.some((u) => subtree(tree, u))) stop("until");
  }
  if (reason === "until") await new Promise((r) => setTimeout(r, SETTLE_MS));

  if (reason !== "exit") {
    tree = await ci.fsTree();
    const skip = [".jsdos", ...dirs.map((d) => d.emu)];
    for (const d of dirs) {
      const node = subtree(tree, d.emu);
      if (!node) continue;
      const { files, folders } = treeFiles(node, d.emu, skip.filter((s) => s !== d.emu));
      const contents = [];
      for (const f of files) contents.push([f, await ci.fsReadFile(join(d.emu, f))]);
      // What the folder held is replaced by what the drive holds now.
      for (const entry of fs.readdirSync(d.host)) {
        fs.rmSync(path.join(d.host, entry), { recursive: true, force: true });
      }
      for (const f of folders) fs.mkdirSync(path.join(d.host, f), { recursive: true });
      for (const [f, data] of contents) fs.writeFileSync(path.join(d.host, f), data);
    }
  }
  await Promise.race([ci.exit(), new Promise((r) => setTimeout(r, 2000))]);
  process.exit({ until: 0, signal: 3, exit: 4 }[reason]);
}

main().catch((e) => {
  process.stderr.write(`dosbox_x.js: ${e && e.stack || e}\n`);
  process.exit(2);
});
