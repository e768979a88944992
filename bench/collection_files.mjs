// A collection of generated DOS programs of mixed outcomes, for the page's
// benchmark and memory figures: programs of a right size and checksum, a
// wrong checksum, enlarged by transfer padding (00h or 1Ah to a 128- or
// 1024-byte block) or by appended data, truncated, too small, not MZ
// files, 16-bit Windows programs and EXEPACK-packed ones, of sizes from 1
// KiB to about 64 KiB, each made from its number alone.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const packerCode = [0x8c, 0xc0, 0x05, 0x10, 0x00, 0x0e, 0x1f];

// A program of `declared` bytes (even, at least 512) whose checksum is right.
function program(declared, seed) {
  const bytes = Buffer.alloc(declared);
  for (let i = 0x40; i < declared; ++i) bytes[i] = (i * 7 + seed * 13 + (i >> 8)) & 0xff;
  bytes.write('MZ', 0, 'latin1');
  bytes.writeUInt16LE(declared % 512, 2);
  bytes.writeUInt16LE(Math.ceil(declared / 512), 4);
  bytes.writeUInt16LE(4, 8);      // 64 bytes of header: the entry point at 40h
  bytes.writeUInt32LE(0, 0x3c);   // no new header
  let sum = 0;
  for (let i = 0; i < declared; i += 2) sum = (sum + bytes.readUInt16LE(i)) & 0xffff;
  bytes.writeUInt16LE((0xffff - sum) & 0xffff, 0x12);
  return bytes;
}

const kinds = [
  (p) => p,
  (p) => { p[700] ^= 0x55; return p; },
  (p) => Buffer.concat([p, Buffer.alloc(128 - (p.length % 128), 0x1a)]),
  (p) => Buffer.concat([p, Buffer.alloc(1024 - (p.length % 1024), 0)]),
  (p) => Buffer.concat([p, Buffer.from('overlay: data a cut would destroy'.repeat(20))]),
  (p) => p.subarray(0, p.length - 100),
  (p) => p.subarray(0, 300),
  (p) => { const t = Buffer.from(p); t.write('Hello', 0, 'latin1'); return t; },
  (p) => { p.writeUInt32LE(0x80, 0x3c); p.write('NE', 0x80, 'latin1'); return p; },
  (p) => { Buffer.from(packerCode).copy(p, 0x40); return p; },
];

// The file names of the collection of `count` files written to `dir`.
export function writeCollection(dir, count) {
  mkdirSync(dir, { recursive: true });
  const names = [];
  for (let i = 0; i < count; ++i) {
    const declared = 1024 + ((i * 2654435761) % 63) * 1000 + (i % 2) * 2;
    const name = `p${String(i).padStart(5, '0')}.exe`;
    writeFileSync(join(dir, name), kinds[i % kinds.length](program(declared, i)));
    names.push(name);
  }
  return names;
}
