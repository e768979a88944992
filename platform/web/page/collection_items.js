// What the collection view examines: the files chosen, dropped or found in
// a folder, and the entries of every plain zip among them, each as an item
// with its path as shown, the base name the run is given, its size, and a
// way to read it. A file is a zip by its first bytes, whatever its name;
// a program with an archive appended is an MZ file, and examined as one. Nothing is extracted or copied whole: a file is read
// through the browser's File, an entry through the zip reader, as the run
// asks for bytes.
'use strict';

const CollectionItems = (() => {
  // Control characters are shown as their pictures (U+2400 on), so that a
  // name from an archive can never move the text around it.
  const shown = (text) => text.replace(/[\u0000-\u001f\u007f]/g,
    (c) => String.fromCharCode(c === '\u007f' ? 0x2421 : 0x2400 + c.charCodeAt(0)));

  // The last component of `path`, the name the run is given, as the
  // single-file page gives a chosen file's name.
  const baseName = (path) => path.split('/').filter((part) => part !== '').pop() ?? '';

  // An item for a file of the collection; `handle`, where given, is its
  // FileSystemFileHandle, through which a cut may change the file itself.
  const fileItem = (file, path, handle = null) => ({
    path: shown(path), name: baseName(path) || file.name, size: file.size, file, handle,
    entry: null, problem: null, lastModified: file.lastModified,
  });

  // A zip as its reader reads it: what it asks of a Blob, `size` and
  // `slice(from, to).arrayBuffer()`, served from a window of the archive
  // read at once, so that the entries' headers and data, read in the
  // archive's order, cost the browser one read per window rather than a
  // few per entry. A read larger than the window goes to the file itself.
  // One window is held at a time, over all archives: a view that reads
  // one lets go of the window another held.
  let windowHolder = null;
  class ArchiveView {
    constructor(file) {
      this.file = file;
      this.size = file.size;
      this.window = null;  // the promise of { offset, bytes }
    }

    slice(from, to) {
      return { arrayBuffer: () => this.bytes(from, Math.min(to, this.size)) };
    }

    async bytes(from, to) {
      if (to - from > archiveWindow) return this.file.slice(from, to).arrayBuffer();
      let window = await this.window?.catch(() => null);
      if (!window || from < window.offset || to > window.offset + window.bytes.length) {
        const end = Math.min(this.size, Math.max(to, from + archiveWindow));
        if (windowHolder && windowHolder !== this) windowHolder.window = null;
        windowHolder = this;
        this.window = this.file.slice(from, end).arrayBuffer()
          .then((buffer) => ({ offset: from, bytes: new Uint8Array(buffer) }));
        window = await this.window;
      }
      return window.bytes.slice(from - window.offset, to - window.offset).buffer;
    }
  }
  const archiveWindow = 4 << 20;

  // The items of the zip `file` at `path`: one per entry that is no folder,
  // a zip inside it among them (examined as a file, never opened); or the
  // archive alone, with what is wrong with it, when it lists no entry.
  async function zipItems(file, path) {
    let archive;
    try {
      archive = await ZipArchive.open(new ArchiveView(file));
    } catch (error) {
      archive = { entries: [], problem: `The archive cannot be read: ${error.message}` };
    }
    const items = archive.entries.filter((entry) => !entry.directory).map((entry) => ({
      path: shown(`${path}/${entry.path}`), name: baseName(entry.path.replace(/\\/g, '/')),
      size: entry.size, file: null, handle: null, entry,
      problem: entry.problem ?? null, lastModified: file.lastModified,
    }));
    if (items.length === 0) {
      const whole = fileItem(file, path);
      whole.problem = archive.problem ?? 'The archive holds no file.';
      whole.archive = true;
      return [whole];
    }
    if (archive.problem) for (const item of items) item.problem ??= archive.problem;
    return items;
  }

  // The items of `inputs` ({ file, path, handle }), in their order. A file
  // that turns out to be a zip, once its first bytes are read, is replaced
  // by the items of its entries (zipItems).
  const itemsOf = (inputs) => inputs.map(({ file, path, handle }) => fileItem(file, path, handle));

  // Every file under the directory entry `entry` (a dropped folder), with
  // its path below the drop; readEntries gives a folder's entries in batches.
  async function droppedFiles(entry, out) {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      out.push({ file, path: entry.fullPath.replace(/^\/+/, ''), handle: null });
      return;
    }
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) return;
      for (const child of batch) await droppedFiles(child, out);
    }
  }

  // Every file under the directory handle `directory` (a folder opened for
  // writing), each with its handle.
  async function folderFiles(directory, prefix, out) {
    for await (const [name, handle] of directory.entries()) {
      const path = prefix ? `${prefix}/${name}` : name;
      if (handle.kind === 'directory') await folderFiles(handle, path, out);
      else out.push({ file: await handle.getFile(), path, handle });
    }
  }

  return { itemsOf, zipItems, droppedFiles, folderFiles, shown };
})();
