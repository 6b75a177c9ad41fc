#!/usr/bin/env node
// Run DOSBox-X headless: the WebAssembly build of the emulators package
// (node_modules, package.json at the repository's root), driven by node.
//
//   node dosbox_x.js [--dir EMU=HOST]... [--until EMU_FILE]... [--status FILE] [--started FILE] CONF...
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
// SIGINT. Then HOST gets what EMU holds, as a mounted host folder would have
// it: the files the program removed are removed, those it wrote or changed are
// written, and the others are left as they are, so that runs side by side
// over one folder (each with its own copy) do not disturb each other. What
// DOSBox-X prints on its console goes to standard output.
//
// Exit code: 0 after an --until file, 2 for bad arguments or a failed start,
// 3 when the run was ended by a signal, 4 when DOSBox-X ended by itself.
// With --status, FILE receives how the run ended, in one line: "until",
// "signal", "exit" (DOSBox-X ended by itself) or "error: " and the message.
// With --started, FILE is written once DOSBox-X has started (its DOS runs
// from then on), so that a caller can time the run from there.
"use strict";

// A crash of the WebAssembly build is reported with its whole stack (dosrun
// names the innermost functions), not node's default ten frames.
Error.stackTraceLimit = 100;

const fs = require("fs");
const path = require("path");

const DIST = path.join(__dirname, "..", "..", "node_modules", "emulators", "dist");
const POLL_MS = 100;        // how often the emulated file system is looked at
const SETTLE_MS = 300;      // after an --until file: for the last writes to be closed
const CONF_PATH = ".jsdos/dosbox.conf";
let statusFile = null;
let startedFile = null;

// How the run ended, into the --status file.
function recordEnd(how) {
  if (statusFile) fs.writeFileSync(statusFile, how + "\n");
}

function usage(message) {
  process.stderr.write(`dosbox_x.js: ${message}\n` +
    "usage: node dosbox_x.js [--dir EMU=HOST]... [--until EMU_FILE]... [--status FILE] [--started FILE] CONF...\n");
  process.exit(2);
}

function parseArgs(argv) {
  const dirs = [], until = [], confs = [];
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === "--dir" || a === "--until" || a === "--status" || a === "--started") {
      if (i + 1 >= argv.length) usage(`${a} needs a value`);
      const v = argv[++i];
      if (a === "--status") {
        statusFile = v;
        continue;
      }
      if (a === "--started") {
        startedFile = v;
        continue;
      }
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
    const files = d.files = hostFiles(d.host);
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
    if (startedFile) fs.writeFileSync(startedFile, "started\n");
  } catch (e) {
    process.stderr.write(`dosbox_x.js: DOSBox-X did not start: ${e && e.message}\n`);
    recordEnd(`error: DOSBox-X did not start: ${e && e.message}`);
    process.exit(2);
  }
  ci.events().onMessage((type, ...args) => process.stdout.write(`[${type}] ${args.join(" ")}\n`));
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
      for (const f of files) contents.push([f, Buffer.from(await ci.fsReadFile(join(d.emu, f)))]);
      for (const f of d.files) {
        if (!files.includes(f)) fs.rmSync(path.join(d.host, f), { force: true });
      }
      for (const f of folders) fs.mkdirSync(path.join(d.host, f), { recursive: true });
      for (const [f, data] of contents) {
        const host = path.join(d.host, f);
        if (!fs.existsSync(host) || !fs.readFileSync(host).equals(data)) fs.writeFileSync(host, data);
      }
    }
  }
  recordEnd(reason);
  await Promise.race([ci.exit(), new Promise((r) => setTimeout(r, 2000))]);
  process.exit({ until: 0, signal: 3, exit: 4 }[reason]);
}

main().catch((e) => {
  process.stderr.write(`dosbox_x.js: ${e && e.stack || e}\n`);
  recordEnd(`error: ${e && e.message || e}`);
  process.exit(2);
});
