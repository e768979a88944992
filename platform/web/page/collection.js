// The collection view: many files, a folder or zips examined one after
// another by the same module, one row each in a table that sorts, filters,
// counts its outcomes and exports itself, with the cut offered per row and
// for all enlarged files at once as a zip of cut copies.
//
// Hooks for tests and scripts (see also README.md): the input #files (many
// files), #folder (a folder), the table #results with one `tbody tr` per
// file carrying data-path (the path as shown), data-outcome (ok,
// bad-checksum, enlarged, longer, truncated, packed, windows, not-mz,
// too-small, unreadable, bad-archive: a zip that cannot be listed, whose
// report is the tool's on the archive itself) and, on a file longer than declared,
// data-past-end (padding or data); in each row the element [data-report]
// whose text is the tool's report with no key, CR LF included; the buttons
// #export-csv and #export-json; the bar #progress (its value the bytes
// done, max the total; data-files "done/total"; data-state running, done or
// cancelled); #cancel; document.body.dataset.state, which reaches done once
// the collection is examined; window.mzprobe.examineAll(files); and
// window.mzprobe.examineFolder(directory), whose rows cut files in place.
'use strict';

const CollectionView = (() => {
  const $ = (id) => document.getElementById(id);
  const columns = [
    { key: 'path', title: 'Path' },
    { key: 'size', title: 'Size' },
    { key: 'outcome', title: 'Outcome' },
    { key: 'declaredLength', title: 'Declared' },
    { key: 'difference', title: 'Length' },
    { key: 'checksum', title: 'Checksum' },
    { key: 'packed', title: 'Packed' },
    { key: 'windows', title: 'Windows' },
    { key: 'pastEnd', title: 'Past the declared end' },
  ];
  // How far the files are read ahead of the one examined: so many files,
  // their first windows (1 MiB at most each) no more than so many bytes.
  const readAhead = { files: 32, bytes: 8 << 20 };
  // How many rows join the table while the collection is examined; the
  // rest join it at the end, at once, the progress bar and the counts
  // showing how far the examination is meanwhile.
  const liveRows = 500;
  const outcomes = ['ok', 'bad-checksum', 'enlarged', 'longer', 'truncated', 'packed', 'windows',
    'not-mz', 'too-small', 'unreadable', 'bad-archive'];
  const lengthText = (row) => {
    if (row.difference === null) return '';
    if (row.difference < 0) return `truncated by ${-row.difference}`;
    return row.difference > 0 ? `enlarged by ${row.difference}` : 'as declared';
  };

  function pastEndText({ pastEnd }) {
    if (!pastEnd) return '';
    const block = pastEnd.block ? `; the file's length is a multiple of ${pastEnd.block}` : '';
    if (pastEnd.kind === 'padding') {
      return `${pastEnd.bytes} bytes, all ${pastEnd.fill}h: transfer padding${block}`;
    }
    if (pastEnd.kind === 'data') return `${pastEnd.bytes} bytes of data: a cut destroys them`;
    return `${pastEnd.bytes} bytes that could not be read`;
  }

  const cellText = {
    path: (row) => row.path,
    size: (row) => String(row.size),
    outcome: (row) => row.outcome + (row.problem ? ` (${row.problem})` : ''),
    declaredLength: (row) => (row.declaredLength === null ? '' : String(row.declaredLength)),
    difference: lengthText,
    checksum: (row) => row.checksum ?? '',
    packed: (row) => (row.packed ? 'EXEPACK' : ''),
    windows: (row) => (row.windows ? 'Windows' : ''),
    pastEnd: pastEndText,
  };

  const sortValue = {
    path: (row) => row.path,
    size: (row) => row.size,
    outcome: (row) => outcomes.indexOf(row.outcome),
    declaredLength: (row) => row.declaredLength ?? -Infinity,
    difference: (row) => row.difference ?? -Infinity,
    checksum: (row) => row.checksum ?? '',
    packed: (row) => Number(row.packed),
    windows: (row) => Number(row.windows),
    pastEnd: (row) => (row.pastEnd ? row.pastEnd.bytes : -1),
  };

  const { nextTurn } = CollectionExamination;

  function attach(runner) {
    const filesInput = $('files');
    const folderInput = $('folder');
    const openFolder = $('open-folder');
    const cancelButton = $('cancel');
    const progress = $('progress');
    const progressText = $('progress-text');
    const counts = $('counts');
    const problemsOnly = $('problems-only');
    const exportCsv = $('export-csv');
    const exportJson = $('export-json');
    const cutAll = $('cut-all');
    const status = $('collection-status');
    const table = $('results');
    const body = table.tBodies[0];
    const drop = $('collection-drop');
    let rows = [];        // the rows' data, in the table's order
    let items = new Map(); // row data -> its item
    const trOf = new WeakMap();  // row data -> its row of the table, in it or still to join it
    let cancelled = false;
    let examining = false;  // a collection is under way (not a cut, nor the single file)
    let sortedBy = null;
    const urls = [];

    function offer(blob, name, text, where) {
      const url = URL.createObjectURL(blob);
      urls.push(url);
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      link.textContent = text;
      where.replaceChildren(link);
      return link;
    }

    function setControls(busy) {
      for (const control of [filesInput, folderInput, openFolder]) control.disabled = busy;
      cancelButton.disabled = !busy || !examining;
      exportCsv.disabled = busy || rows.length === 0;
      exportJson.disabled = busy || rows.length === 0;
      cutAll.disabled = busy || !rows.some((row) => row.outcome === 'enlarged');
      for (const button of body.querySelectorAll('button[data-cut]')) button.disabled = busy;
      // The table sorts once its rows are all in it.
      for (const button of table.tHead.querySelectorAll('button')) button.disabled = busy;
    }

    let tally = new Map();  // outcome -> rows
    function showCounts() {
      counts.replaceChildren(...outcomes.filter((o) => tally.has(o)).map((outcome) => {
        const count = document.createElement('span');
        count.dataset.outcome = outcome;
        count.dataset.count = String(tally.get(outcome));
        count.textContent = `${outcome}: ${tally.get(outcome)}`;
        return count;
      }));
    }

    function showProgress(filesDone, total, bytesDone, bytesTotal, state) {
      progress.max = Math.max(bytesTotal, 1);
      progress.value = bytesDone;
      progress.dataset.files = `${filesDone}/${total}`;
      progress.dataset.state = state;
      progressText.textContent = `${filesDone} of ${total} files, ${bytesDone} of ${bytesTotal} bytes`;
    }

    async function cutRow(row, place) {
      const item = items.get(row);
      if (runner.busy()) return;
      runner.claim();
      setControls(true);
      try {
        let handle = null;
        if (item.handle) {
          // A file removed or made unreadable since has no File to give.
          const now = await item.handle.getFile().catch(() => null);
          if (now === null) {
            place.textContent = 'Not cut: the file can no longer be read.';
            return;
          }
          if (now.size !== item.size || now.lastModified !== item.lastModified) {
            place.textContent = 'The file has changed since it was examined: examine it again.';
            return;
          }
          handle = item.handle;
          item.file = now;
        }
        const result = await CollectionExamination.cut(runner, item, row, handle);
        if (result === null) {
          place.textContent = 'Not cut: the file is no longer the one examined.';
        } else if (result.inPlace) {
          place.textContent = `Cut in place to ${row.declaredLength} bytes.`;
        } else {
          offer(new Blob([result.bytes]), item.name,
            `Download the cut ${item.name} (${result.bytes.length} bytes)`, place);
          if (!row.inZip && !ChosenFile.cutsInPlace) place.append(` ${ChosenFile.copyOnly}`);
        }
      } finally {
        runner.release();
        setControls(false);
      }
    }

    function rowElement(row) {
      const tr = document.createElement('tr');
      tr.setAttribute('data-path', row.path);
      tr.dataset.outcome = row.outcome;
      if (row.pastEnd && row.pastEnd.kind !== 'unread') tr.dataset.pastEnd = row.pastEnd.kind;
      for (const { key } of columns) {
        const td = document.createElement('td');
        td.textContent = cellText[key](row);
        td.dataset.column = key;
        tr.append(td);
      }
      // The report stays out of the layout until its button shows it: a
      // table of thousands of rows is laid out whole on every change.
      const reportCell = document.createElement('td');
      const toggle = document.createElement('button');
      toggle.type = 'button';
      toggle.dataset.showReport = '';
      toggle.textContent = 'Report';
      const pre = document.createElement('pre');
      pre.className = 'console';
      pre.setAttribute('data-report', '');
      pre.hidden = true;
      pre.textContent = row.report;
      toggle.addEventListener('click', () => { pre.hidden = !pre.hidden; });
      reportCell.append(toggle, pre);
      if (row.outcome === 'enlarged' && row.declaredLength >= 0) {
        const place = document.createElement('span');
        const button = document.createElement('button');
        button.type = 'button';
        button.dataset.cut = '';
        button.disabled = runner.busy();
        const copy = row.inZip || !items.get(row).handle;
        button.textContent = `Cut to ${row.declaredLength} bytes${copy ? ' (a copy to download)' : ''}`;
        button.addEventListener('click', () => cutRow(row, place).catch((error) => {
          place.textContent = `Not cut: ${error.message}`;
        }));
        reportCell.append(button, place);
      }
      tr.append(reportCell);
      tr.hidden = problemsOnly.checked && row.outcome === 'ok';
      trOf.set(row, tr);
      return tr;
    }

    function sortBy(key) {
      const direction = sortedBy?.key === key ? -sortedBy.direction : 1;
      sortedBy = { key, direction };
      const value = sortValue[key];
      const order = rows.map((row, index) => ({ row, index, tr: trOf.get(row) }));
      order.sort((a, b) => {
        const x = value(a.row);
        const y = value(b.row);
        return (x < y ? -1 : x > y ? 1 : a.index - b.index) * direction;
      });
      rows = order.map(({ row }) => row);
      body.append(...order.map(({ tr }) => tr));
      for (const th of table.tHead.rows[0].cells) {
        th.removeAttribute('aria-sort');
        if (th.dataset.column === key) th.setAttribute('aria-sort', direction > 0 ? 'ascending' : 'descending');
      }
    }

    // Examines `inputs` ({ file, path, handle }); gives the rows' data.
    async function examineInputs(inputs) {
      if (runner.busy()) throw new Error('a run is under way');
      examining = true;
      runner.claim();
      cancelled = false;
      rows = [];
      items = new Map();
      tally = new Map();
      body.replaceChildren();
      counts.replaceChildren();
      status.textContent = '';
      for (const url of urls.splice(0)) URL.revokeObjectURL(url);
      setControls(true);
      let filesDone = 0;
      let bytesDone = 0;
      let list = [];
      try {
        list = CollectionItems.itemsOf(inputs);
        let bytesTotal = list.reduce((sum, item) => sum + item.size, 0);
        showProgress(0, list.length, 0, bytesTotal, 'running');
        let fragment = document.createDocumentFragment();
        let turnAt = performance.now();
        // The next files are read while one is examined.
        const ahead = new Map();  // item -> its source, reading
        const windowOf = (item) => Math.min(item.size, 1 << 20);
        let aheadBytes = 0;
        let prepared = 0;  // the items before this one have had their sources made
        const prepareFrom = (index) => {
          for (prepared = Math.max(prepared, index); prepared < list.length &&
               ahead.size < readAhead.files && aheadBytes < readAhead.bytes; ++prepared) {
            const next = list[prepared];
            aheadBytes += windowOf(next);
            ahead.set(next, CollectionExamination.prepare(next));
          }
        };
        for (let index = 0; index < list.length && !cancelled; ++index) {
          prepareFrom(index);
          const item = list[index];
          const source = ahead.get(item) ?? CollectionExamination.prepare(item);
          if (ahead.delete(item)) aheadBytes -= windowOf(item);
          if (item.file && !item.archive && await source.isZip?.()) {
            source.close();
            const entries = await CollectionItems.zipItems(item.file, item.path);
            list.splice(index, 1, ...entries);
            prepared += entries.length - 1;
            bytesTotal += entries.reduce((sum, entry) => sum + entry.size, 0) - item.size;
            index -= 1;
            continue;
          }
          const row = await CollectionExamination.examine(runner, item, source, () => cancelled);
          rows.push(row);
          items.set(row, item);
          tally.set(row.outcome, (tally.get(row.outcome) ?? 0) + 1);
          fragment.append(rowElement(row));
          filesDone += 1;
          bytesDone += item.size;
          if (performance.now() - turnAt > 12) {
            // The first rows join the table as they come; the rest at the
            // end, since the browser lays the table out whole on each change.
            if (rows.length <= liveRows) {
              body.append(fragment);
              fragment = document.createDocumentFragment();
            }
            showCounts();
            showProgress(filesDone, list.length, bytesDone, bytesTotal, 'running');
            await nextTurn();
            turnAt = performance.now();
          }
        }
        for (const source of ahead.values()) source.close();
        body.append(fragment);
        const examined = rows.map(CollectionExport.exported);
        showProgress(filesDone, list.length, bytesDone, bytesTotal, cancelled ? 'cancelled' : 'done');
        if (cancelled) status.textContent = `Cancelled: ${filesDone} of ${list.length} files examined.`;
        if (sortedBy) { const { key, direction } = sortedBy; sortedBy = { key, direction: -direction }; sortBy(key); }
        showCounts();
        return examined;
      } finally {
        examining = false;
        runner.release('done');
        setControls(false);
      }
    }

    // The files chosen or dropped, each at its path inside the folder chosen.
    const inputsOf = (files) => [...files].map((file) => ({
      file, path: file.webkitRelativePath || file.name, handle: null,
    }));

    function examineFromPage(inputs) {
      if (runner.busy()) {
        status.textContent = 'A run is under way: let it end first.';
        return;
      }
      examineInputs(inputs).catch((error) => {
        status.textContent = `The page could not examine the collection: ${error.message}`;
      });
    }

    // For scripts: examines the Files `files` (their paths those inside a
    // folder chosen, else their names); resolves to the rows' data as exported.
    function examineAll(files) {
      const list = [...files];
      if (!list.every(ChosenFile.isFile)) return Promise.reject(new TypeError('examineAll needs Files'));
      return examineInputs(inputsOf(list));
    }

    // For scripts: examines every file under the FileSystemDirectoryHandle
    // `directory`, each with its handle, so that a row's cut changes the
    // file itself; the paths begin with the folder's name.
    async function examineFolder(directory) {
      if (typeof FileSystemDirectoryHandle === 'undefined' ||
          !(directory instanceof FileSystemDirectoryHandle)) {
        throw new TypeError('examineFolder needs a FileSystemDirectoryHandle');
      }
      if (runner.busy()) throw new Error('a run is under way');
      const inputs = [];
      await CollectionItems.folderFiles(directory, directory.name, inputs);
      return examineInputs(inputs);
    }

    async function cutAllAsZip() {
      const enlarged = rows.filter((row) => row.outcome === 'enlarged' && row.declaredLength >= 0);
      const list = enlarged.map((row) => `${row.path}: cut to ${row.declaredLength} bytes`).join('\n');
      if (!window.confirm(`Make one zip of cut copies of these ${enlarged.length} files?\n${list}`) ||
          runner.busy()) {
        return;
      }
      runner.claim();
      setControls(true);
      try {
        const copies = [];
        for (const row of enlarged) {
          const item = items.get(row);
          const result = await CollectionExamination.cut(runner, { ...item, handle: null }, row);
          if (result?.bytes) copies.push({ path: zipPath(row.path), blob: new Blob([result.bytes]) });
          await nextTurn();
        }
        const left = enlarged.length - copies.length;
        offer(await ZipArchive.write(copies), 'cut-copies.zip',
          `Download cut-copies.zip (${copies.length} cut copies)`, status);
        if (left > 0) status.append(` ${left} files were no longer as examined and are not in it.`);
      } finally {
        runner.release();
        setControls(false);
      }
    }

    // A path inside the zip of cut copies: relative, with no step up.
    const zipPath = (path) => path.split(/[/\\]/)
      .filter((part) => part !== '' && part !== '.' && part !== '..').join('/') || 'unnamed';

    function exportAs(text, type, name, button) {
      const place = button.nextElementSibling;
      const link = offer(new Blob([text], { type }), name, `Download ${name}`, place);
      link.click();
    }

    // ---- Events ----------------------------------------------------------
    const head = document.createElement('tr');
    for (const { key, title } of columns) {
      const th = document.createElement('th');
      th.dataset.column = key;
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = title;
      button.addEventListener('click', () => sortBy(key));
      th.append(button);
      head.append(th);
    }
    const reportHead = document.createElement('th');
    reportHead.textContent = 'Report and cut';
    head.append(reportHead);
    table.tHead.replaceChildren(head);

    filesInput.addEventListener('change', () => {
      const inputs = inputsOf(filesInput.files);
      filesInput.value = '';
      if (inputs.length > 0) examineFromPage(inputs);
    });
    folderInput.addEventListener('change', () => {
      const inputs = inputsOf(folderInput.files);
      folderInput.value = '';
      if (inputs.length > 0) examineFromPage(inputs);
    });
    cancelButton.addEventListener('click', () => { cancelled = true; });
    problemsOnly.addEventListener('change', () => {
      for (const row of rows) trOf.get(row).hidden = problemsOnly.checked && row.outcome === 'ok';
    });
    exportCsv.addEventListener('click',
      () => exportAs(CollectionExport.csvOf(rows), 'text/csv', 'mzprobe.csv', exportCsv));
    exportJson.addEventListener('click',
      () => exportAs(CollectionExport.jsonOf(rows), 'application/json', 'mzprobe.json', exportJson));
    cutAll.addEventListener('click', () => {
      cutAllAsZip().catch((error) => { status.textContent = `No zip was made: ${error.message}`; });
    });

    if ('showDirectoryPicker' in window) {
      openFolder.hidden = false;
      openFolder.addEventListener('click', async () => {
        let directory;
        try {
          directory = await window.showDirectoryPicker({ mode: 'readwrite' });
        } catch (error) {
          return;  // the user closed the picker
        }
        examineFolder(directory).catch((error) => {
          status.textContent = `The page could not examine the folder: ${error.message}`;
        });
      });
    } else {
      $('downloads-only').hidden = false;
    }

    drop.addEventListener('dragover', (event) => event.preventDefault());
    drop.addEventListener('drop', (event) => {
      event.preventDefault();
      event.stopPropagation();
      document.body.classList.remove('dragging');
      const entries = [...event.dataTransfer.items].map((item) => item.webkitGetAsEntry?.())
        .filter(Boolean);
      const files = [...event.dataTransfer.files];
      (async () => {
        if (entries.length === 0) return inputsOf(files);
        const inputs = [];
        for (const entry of entries) await CollectionItems.droppedFiles(entry, inputs);
        return inputs;
      })().then((inputs) => examineFromPage(inputs), (error) => {
        status.textContent = `The page could not read what was dropped: ${error.message}`;
      });
    });

    setControls(true);  // until the module is ready
    return { examineAll, examineFolder, lock: setControls };
  }

  return { attach };
})();
