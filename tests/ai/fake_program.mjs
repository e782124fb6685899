// Starts a fake as a program of its own for the SDK checks: it prints
// "port N", serves until its standard input closes, then prints one "seen "
// line per request. finish() closes it and answers those lines without the
// prefix, each split at "|".
import { spawn } from "node:child_process";
import readline from "node:readline";

export async function startFake(bin) {
  const fake = spawn(bin, [], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: fake.stdout });
  const output = [];
  const port = await new Promise((resolve, reject) => {
    lines.on("line", (l) => {
      output.push(l);
      const m = /^port (\d+)$/.exec(l);
      if (m) resolve(Number(m[1]));
    });
    fake.on("exit", () => reject(new Error("the fake ended early")));
  });
  const finish = async () => {
    const closed = new Promise((resolve) => fake.on("exit", resolve));
    fake.stdin.end();
    await closed;
    return output.filter((l) => l.startsWith("seen ")).map((l) => l.slice(5).split("|"));
  };
  return { port, finish };
}
