// Drives the real `tamsivane mcp` with the official MCP TypeScript SDK client
// over stdio: version negotiation, the tool list checked against the SDK's
// schemas, and the read, triage and compose tools on a cache seeded with the
// demo content. A stand-in window listens on the data folder's "ui.sock" so
// that hand-offs are delivered without opening anything.
//
// Environment: TAMSIVANE_BIN (the program), MCP_SEED_BIN (the demo seeder),
// optionally MCP_SDK_DIR (the SDK package folder).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const sdkDir =
  process.env.MCP_SDK_DIR ||
  path.join(here, "..", "..", "third_party", "npm", "node_modules", "@modelcontextprotocol", "sdk");
if (!fs.existsSync(path.join(sdkDir, "package.json"))) {
  console.error(`the MCP SDK isn't installed at ${sdkDir}; run scripts/install-deps`);
  process.exit(1);
}
const sdk = (p) => import(pathToFileURL(path.join(sdkDir, "dist", "esm", p)).href);
const { Client } = await sdk("client/index.js");
const { StdioClientTransport } = await sdk("client/stdio.js");
const types = await sdk("types.js");

const bin = process.env.TAMSIVANE_BIN;
const seed = process.env.MCP_SEED_BIN;
assert.ok(bin && fs.existsSync(bin), "TAMSIVANE_BIN names the program");
assert.ok(seed && fs.existsSync(seed), "MCP_SEED_BIN names the demo seeder");

const root = fs.mkdtempSync(path.join(os.tmpdir(), "tv-sdk-"));
const dataDir = path.join(root, "data");
let passed = 0;
const check = (name, fn) => {
  fn();
  passed += 1;
  console.log(`ok ${passed} - ${name}`);
};

// The stand-in window: answers the presence probe as "app" and takes every
// other message.
const delivered = [];
function startWindow() {
  const server = net.createServer((socket) => {
    let buf = "";
    socket.on("data", (chunk) => {
      buf += chunk.toString("utf8");
      const nl = buf.indexOf("\n");
      if (nl < 0) return;
      const msg = JSON.parse(buf.slice(0, nl));
      if (msg.probe) {
        socket.end(JSON.stringify({ v: 1, ok: true, name: "app" }) + "\n");
      } else {
        delivered.push(msg);
        socket.end(JSON.stringify({ v: 1, ok: true }) + "\n");
      }
    });
  });
  return new Promise((resolve) => server.listen(path.join(dataDir, "ui.sock"), () => resolve(server)));
}

let client;
let window;
try {
  const seeded = spawnSync(seed, [dataDir, "--allow-send"], { encoding: "utf8" });
  assert.equal(seeded.status, 0, `seeding failed: ${seeded.stderr}`);
  window = await startWindow();

  // The stdio transport hands the child a minimal environment: the data
  // folder and the zone are passed on explicitly.
  const transport = new StdioClientTransport({
    command: bin,
    args: ["mcp"],
    env: { TAMSIVANE_DATA_DIR: dataDir, TZ: process.env.TZ || "UTC", HOME: root },
    stderr: "pipe",
  });
  client = new Client({ name: "tamsivane-conformance", version: "1.0.0" });
  await client.connect(transport);

  // connect() fails unless the server answered with a version the SDK supports.
  check("initialize negotiates a version the SDK supports", () => {
    assert.deepEqual(client.getServerVersion(), {
      name: "tamsivane",
      title: "Tamsivane Mail",
      version: "0.3.6",
    });
    assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
    assert.match(client.getInstructions(), /^Tamsivane is the user's desktop mail client/);
  });

  await client.ping();

  const listed = await client.listTools();
  check("tools/list gives the 26 tools, valid under the SDK's schemas", () => {
    types.ListToolsResultSchema.parse(listed);
    assert.equal(listed.tools.length, 26);
    assert.deepEqual(
      listed.tools.slice(0, 3).map((t) => t.name),
      ["get_status", "list_mailboxes", "list_folders"],
    );
    for (const tool of listed.tools) {
      types.ToolSchema.parse(tool);
      assert.equal(tool.inputSchema.type, "object");
      assert.equal(tool.annotations.title, tool.title);
    }
  });

  const call = async (name, args = {}) => {
    const r = await client.callTool({ name, arguments: args });
    types.CallToolResultSchema.parse(r);
    assert.notEqual(r.isError, true, `${name}: ${r.content?.[0]?.text}`);
    assert.deepEqual(JSON.parse(r.content[0].text), r.structuredContent, `${name}: text copy`);
    return r.structuredContent;
  };

  const status = await call("get_status");
  check("get_status", () => {
    assert.equal(status.agents_may_send, true);
    assert.equal(status.app_running, true);
    assert.equal(status.mailboxes.length, 2);
  });

  const mailboxes = (await call("list_mailboxes")).mailboxes;
  const own = mailboxes[0];
  check("list_mailboxes and list_folders", () => {
    assert.equal(own.kind, "primary");
    assert.equal(typeof own.inbox_folder_id, "string");
  });
  const folders = (await call("list_folders", { mailbox_id: own.id })).folders;
  assert.ok(folders.some((f) => f.well_known === "archive"));

  const inbox = await call("list_messages", { folder_id: own.inbox_folder_id, limit: 5 });
  check("list_messages pages the inbox", () => {
    assert.equal(inbox.count, 5);
    assert.equal(inbox.has_more, true);
    assert.match(inbox.messages[0].received, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$/);
  });

  const found = await call("search_messages", { query: "is:unread", limit: 3 });
  check("search_messages", () => assert.ok(found.count > 0));

  const first = inbox.messages[0];
  const read = await call("get_message", { id: first.id, max_chars: 800 });
  check("get_message gives Markdown", () => {
    assert.equal(read.id, first.id);
    assert.equal(typeof read.body_markdown, "string");
    assert.ok(read.body_markdown.length > 0);
  });
  const thread = await call("get_thread", { message_id: first.id });
  check("get_thread", () => assert.ok(thread.count >= 1));

  const ids = inbox.messages.slice(0, 3).map((m) => m.id);
  const marked = await call("mark_read", { ids, read: false });
  const flagged = await call("flag_messages", { ids: [ids[0]], status: "flagged" });
  const categorized = await call("categorize_messages", { ids: [ids[1]], categories: ["Red category"] });
  const archived = await call("archive_messages", { ids: [ids[2]] });
  const deleted = await call("delete_messages", { ids: [inbox.messages[3].id] });
  check("triage tools change the cache and say who syncs", () => {
    assert.equal(marked.changed, 3);
    assert.equal(flagged.changed, 1);
    assert.equal(categorized.changed, 1);
    assert.equal(archived.changed, 1);
    assert.equal(deleted.changed, 1);
    assert.equal(marked.sync, "applied; the Tamsivane app is syncing it to the server now");
  });
  const again = await call("get_message", { id: ids[1] });
  check("the change is visible at once", () => {
    assert.deepEqual(again.categories, ["Red category"]);
    assert.equal(again.is_read, false);
  });

  const draft = await call("draft_email", {
    reply_to_message_id: first.id,
    body: "Thanks, I'll look at it today.",
  });
  check("draft_email hands a compose window to the app", () => {
    assert.equal(draft.status, "draft opened for the user to review and send");
    const compose = delivered.find((m) => m.kind === "compose");
    assert.ok(compose, "the window got the compose request");
    assert.equal(compose.reply_to_id, first.id);
    assert.match(compose.subject, /^(RE|Re|re):/);
  });
  const sent = await call("send_email", { to: ["Someone <someone@example.com>"], subject: "Hello" });
  check("send_email queues the message", () => {
    assert.equal(sent.status, "queued to send");
    assert.equal(sent.changed, 1);
  });
  const shown = await call("open_in_app", { message_id: first.id });
  check("open_in_app", () => {
    assert.equal(typeof shown.status, "string");
    assert.ok(delivered.some((m) => m.kind === "show_message" && m.id === first.id));
  });

  const events = await call("list_events", {});
  const contacts = await call("search_contacts", { query: "a" });
  const task = await call("create_task", { title: "Check the conformance run", due: "2030-01-02" });
  const done = await call("complete_task", { id: task.task_id });
  const tasks = await call("list_tasks", { include_completed: true });
  check("calendar, contacts and tasks", () => {
    assert.ok(Array.isArray(events.events));
    assert.ok(Array.isArray(contacts.contacts));
    assert.equal(done.changed, 1);
    assert.ok(tasks.tasks.some((t) => t.id === task.task_id && t.completed));
  });

  const smart = await call("list_smart_folders");
  const madeFolder = await call("create_smart_folder", { name: "Unread help desk", query: "is:unread" });
  const rule = await call("create_rule", { query: "from:billing", archive: true });
  const rules = await call("list_rules");
  check("smart folders and rules", () => {
    assert.equal(smart.query_help.length, 15);
    assert.match(madeFolder.id, /^sf\d+$/);
    assert.ok(rules.rules.some((r) => r.id === rule.id));
  });

  const refused = await client.callTool({ name: "no_such_tool", arguments: {} });
  check("a failing tool is a tool result with isError", () => {
    types.CallToolResultSchema.parse(refused);
    assert.equal(refused.isError, true);
    assert.equal(refused.content[0].text, "Error: unknown tool no_such_tool");
  });

  const audit = fs.readFileSync(path.join(dataDir, "mcp-audit.log"), "utf8").trimEnd().split("\n");
  check("one audit line per change", () => {
    assert.equal(audit.length, 11);
    for (const line of audit) assert.match(line, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [a-z_]+ /);
  });

  console.log(`all ${passed} checks passed`);
} finally {
  if (client) await client.close();
  if (window) window.close();
  fs.rmSync(root, { recursive: true, force: true });
}
