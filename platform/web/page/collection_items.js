// What the collection view examines: the files chosen, dropped or found in
// a folder, and the entries of every plain zip among them, each as an item
// with its path as shown, the base name the run is given, its size, and a
// way to read it. Nothing is extracted or copied whole: a file is read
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

  // Whether `file` begins as a zip archive does (a local header, or the end
  // record of an empty archive). A program with an archive appended is an MZ
  // file, and is examined as one.
  async function isZip(file) {
    if (typeof ZipArchive === 'undefined' || file.size < 4) return false;
    let head;
    try {
      head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
    } catch (error) {
      return false;  // examined as any file, which then says it cannot be read
    }
    return head[0] === 0x50 && head[1] === 0x4b &&
      ((head[2] === 3 && head[3] === 4) || (head[2] === 5 && head[3] === 6));
  }

  // An item for a file of the collection; `handle`, where given, is its
  // FileSystemFileHandle, through which a cut may change the file itself.
  const fileItem = (file, path, handle = null) => ({
    path: shown(path), name: baseName(path) || file.name, size: file.size, file, handle,
    entry: null, problem: null, lastModified: file.lastModified,
  });

  // The items of the zip `file` at `path`: one per entry that is no folder,
  // a zip inside it among them (examined as a file, never opened); or the
  // archive alone, with what is wrong with it, when it lists no entry.
  async function zipItems(file, path) {
    let archive;
    try {
      archive = await ZipArchive.open(file);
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

  // How many files are looked at for a zip's signature at once: the
  // browser answers each look in turn, so they are asked for together.
  const looksAtOnce = 32;

  // The items of `inputs` ({ file, path, handle }), in their order.
  async function itemsOf(inputs) {
    const zips = new Array(inputs.length).fill(false);
    let next = 0;
    const look = async () => {
      for (let i = next++; i < inputs.length; i = next++) zips[i] = await isZip(inputs[i].file);
    };
    await Promise.all(Array.from({ length: Math.min(looksAtOnce, inputs.length) }, look));
    const items = [];
    for (const [i, { file, path, handle }] of inputs.entries()) {
      if (zips[i]) items.push(...await zipItems(file, path));
      else items.push(fileItem(file, path, handle));
    }
    return items;
  }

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
      const path = `${prefix}/${name}`;
      if (handle.kind === 'directory') await folderFiles(handle, path, out);
      else out.push({ file: await handle.getFile(), path, handle });
    }
  }

  return { itemsOf, droppedFiles, folderFiles, shown };
})();
