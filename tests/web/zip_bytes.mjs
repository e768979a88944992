// Zip archives made byte by byte for the page's tests, whose headers can be
// made to lie.
import { crc32, deflateRawSync } from 'node:zlib';

export const u16 = (value) => { const b = Buffer.alloc(2); b.writeUInt16LE(value); return b; };
export const u32 = (value) => { const b = Buffer.alloc(4); b.writeUInt32LE(value >>> 0); return b; };

// An archive of `entries`: each { name (a string, in UTF-8 with its flag, or
// a Buffer of bytes in code page 437), data, method (0 or 8), flags }, with
// what the headers say overridable to make them lie (compressed,
// compressedSize, size, crc, localMethod, localName, offsetShift), and
// `junk` bytes before its local header; `streamed` puts its sizes and CRC-32
// in a descriptor after its data, as a zipper writing to a pipe does. Gives
// the bytes and where the central directory and the end record start.
export function zipOf(entries, { comment = Buffer.alloc(0) } = {}) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const entry of entries) {
    const name = Buffer.isBuffer(entry.name) ? entry.name : Buffer.from(entry.name, 'utf8');
    const data = entry.data ?? Buffer.alloc(0);
    const method = entry.method ?? 0;
    const compressed = entry.compressed ?? (method === 8 ? deflateRawSync(data) : data);
    const flags = entry.flags ?? (Buffer.isBuffer(entry.name) ? 0 : 0x800);
    const crc = entry.crc ?? crc32(data);
    const size = entry.size ?? data.length;
    const sizes = [u32(crc), u32(entry.compressedSize ?? compressed.length), u32(size)];
    const common = (ownMethod, said = sizes) => [u16(flags), u16(ownMethod), u16(0), u16(0x21), ...said];
    const localName = entry.localName ?? name;
    const junk = entry.junk ?? Buffer.alloc(0);
    const local = Buffer.concat([junk, u32(0x04034b50), u16(20),
      ...common(entry.localMethod ?? method, entry.streamed ? [u32(0), u32(0), u32(0)] : sizes),
      u16(localName.length), u16(0), localName, compressed,
      ...(entry.streamed ? [u32(0x08074b50), ...sizes] : [])]);
    centrals.push(Buffer.concat([u32(0x02014b50), u16(20), u16(20), ...common(method),
      u16(name.length), u16(0), u16(0), u16(0), u16(0), u32(entry.attributes ?? 0),
      u32(offset + junk.length + (entry.offsetShift ?? 0)), name]));
    locals.push(local);
    offset += local.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.concat([u32(0x06054b50), u16(0), u16(0), u16(entries.length), u16(entries.length),
    u32(directory.length), u32(offset), u16(comment.length), comment]);
  const bytes = Buffer.concat([...locals, directory, end]);
  return { bytes, directoryAt: offset, endAt: offset + directory.length };
}
