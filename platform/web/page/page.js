// The page around the mzprobe module: it hands the module the chosen file,
// shows what the run writes, hands over the keys pressed while the run asks,
// and offers the cut file as a download (or cuts a file opened for writing
// in place). One module examines file after file without a reload.
//
// Hooks for tests and scripts: the input #file, the console #console (its
// text is the run's output as the tool writes it, CR LF included), the link
// #download, document.body.dataset.state (idle, running, asking, done; set
// once the module is ready), and window.mzprobe.examine(file, handle). The
// collection view (collection.js) runs the same module, one file at a time,
// with its own hooks, window.mzprobe.examineAll(files) among them; and
// window.mzprobe.moduleMemory() gives the bytes the module's memory holds.
'use strict';

(() => {
  const fileInput = document.getElementById('file');
  const openButton = document.getElementById('open');
  const consoleView = document.getElementById('console');
  const yesButton = document.getElementById('yes');
  const noButton = document.getElementById('no');
  const download = document.getElementById('download');
  const status = document.getElementById('status');

  // BIOS keys as words: the scan code in the high byte, the character code
  // in the low one. Scan codes are those of a US keyboard.
  const bios = (charCode, scanCode) => (scanCode << 8) | charCode;
  const letterScanCodes = {
    Q: 0x10, W: 0x11, E: 0x12, R: 0x13, T: 0x14, Y: 0x15, U: 0x16, I: 0x17, O: 0x18, P: 0x19,
    A: 0x1e, S: 0x1f, D: 0x20, F: 0x21, G: 0x22, H: 0x23, J: 0x24, K: 0x25, L: 0x26,
    Z: 0x2c, X: 0x2d, C: 0x2e, V: 0x2f, B: 0x30, N: 0x31, M: 0x32,
  };
  const namedKeys = {
    Enter: bios(0x0d, 0x1c), Escape: bios(0x1b, 0x01), Backspace: bios(0x08, 0x0e),
    Tab: bios(0x09, 0x0f),
  };
  // Keys that give no character: character code 0 and their scan code.
  const extendedScanCodes = {
    F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43,
    F10: 0x44, F11: 0x85, F12: 0x86, Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4b,
    ArrowRight: 0x4d, End: 0x4f, ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  const yesKey = bios(0x59, letterScanCodes.Y);
  const noKey = bios(0x4e, letterScanCodes.N);

  // The scan code of the key at `code` (KeyboardEvent.code) on a US keyboard.
  function scanCodeOf(code) {
    if (/^Key[A-Z]$/.test(code)) return letterScanCodes[code[3]];
    if (/^Digit[0-9]$/.test(code)) return code[5] === '0' ? 0x0b : 0x01 + Number(code[5]);
    return code === 'Space' ? 0x39 : 0;
  }

  // The BIOS key for a key press, or null for one that gives none (Shift
  // alone, a character a US keyboard does not have).
  function biosKeyOf(event) {
    const { key } = event;
    if (key in namedKeys) return namedKeys[key];
    if (key in extendedScanCodes) return bios(0, extendedScanCodes[key]);
    const scanCode = scanCodeOf(event.code);
    if (event.altKey && scanCode !== 0) return bios(0, scanCode);
    if (key.length !== 1 || key.charCodeAt(0) < 0x20 || key.charCodeAt(0) > 0x7e) return null;
    const charCode = key.charCodeAt(0);
    if (event.ctrlKey && /[a-z]/i.test(key)) return bios(charCode & 0x1f, scanCode);
    return bios(charCode, scanCode);
  }

  // ---- The keyboard buffer of a run ----------------------------------------
  // Keys count only while a run is under way: each run starts with an empty
  // buffer, so nothing pressed on the idle page can answer its question.
  let keys = [];
  let keyArrived = null;

  function pressKey(word) {
    keys.push(word);
    if (keyArrived) {
      const arrived = keyArrived;
      keyArrived = null;
      arrived();
    }
  }

  const runUnderWay = () => ['running', 'asking'].includes(document.body.dataset.state);

  let collectionView = null;  // its controls are locked while any run is under way

  function setState(state) {
    document.body.dataset.state = state;
    const asking = state === 'asking';
    yesButton.disabled = !asking;
    noButton.disabled = !asking;
    const locked = state === 'running' || asking;
    fileInput.disabled = locked;
    openButton.disabled = locked;
    collectionView?.lock(locked);
  }

  // ---- What the module asks of the page ------------------------------------
  let chosen = null;  // the ChosenFile of the run under way
  let decoder = null;

  // The single file's run: the console shows what it writes, and the keys
  // pressed on the page answer it.
  const consoleRun = {
    write(bytes) {
      consoleView.textContent += decoder.decode(bytes, { stream: true });
    },
    async waitForKey() {
      while (keys.length === 0) {
        setState('asking');
        await new Promise((resolve) => { keyArrived = resolve; });
      }
      setState('running');
      return keys.shift();
    },
    // Lets the key events that are waiting in, then looks at the buffer.
    async keyWaiting() {
      await new Promise((resolve) => setTimeout(resolve, 0));
      return keys.length > 0;
    },
  };
  let run = consoleRun;  // the run under way: consoleRun, or one of a collection's

  const page = {
    write: (bytes) => run.write(bytes),
    waitForKey: () => run.waitForKey(),
    keyWaiting: () => run.keyWaiting(),
    readChosenFile: (offset, length) => chosen.read(offset, length),
    cutChosenFile: (length) => chosen.cut(length),
  };

  // Runs the module over `source` (a ChosenFile, or what reads as one),
  // named `name`, once the module is ready; `runOf` is what the run writes
  // to and takes its keys from.
  async function runModule(name, source, runOf) {
    const module = await modulePromise;
    chosen = source;
    run = runOf;
    try {
      const encoded = new TextEncoder().encode(`${name}\0`);
      const nameAt = module._malloc(encoded.length);
      if (nameAt === 0) throw new Error('the module has no room for the name');
      module.HEAPU8.set(encoded, nameAt);
      module._mzprobe_prepare(nameAt, source.size);
      module._free(nameAt);
      await module.ccall('mzprobe_examine', null, [], [], { async: true });
    } finally {
      chosen = null;
      run = consoleRun;
    }
  }

  // The collection view's runs: each gives the report the run wrote, as
  // text. `key` is the one key that answers its question, or null for none
  // (no key can come: the answer keeps its blank and nothing is cut); where
  // `mayAnswer` is given, the key answers only if it says so when the
  // question comes, and no key comes otherwise.
  let collectionClaimed = false;  // the run under way is the collection view's
  const collectionRunner = {
    busy: runUnderWay,
    claim: () => {
      collectionClaimed = true;
      setState('running');
    },
    release: (state = 'idle') => {
      collectionClaimed = false;
      setState(state);
    },
    async run(name, source, key, mayAnswer = () => true) {
      const reportDecoder = new TextDecoder();
      let report = '';
      let answer = key;
      await runModule(name, source, {
        write(bytes) { report += reportDecoder.decode(bytes, { stream: true }); },
        async waitForKey() {
          const given = (await mayAnswer()) ? answer ?? -1 : -1;
          answer = null;
          return given;
        },
        keyWaiting: async () => answer !== null,
      });
      return report + reportDecoder.decode();
    },
  };

  // ---- Runs ------------------------------------------------------------------
  // The module. Its wasm is compiled at once, from inside its script, so the
  // factory gives the module itself (or throws), ready once its `ready` is.
  let modulePromise;
  try {
    modulePromise = createMzprobe({ page }).ready;
  } catch (error) {
    modulePromise = Promise.reject(error);
  }
  let downloadUrl = null;

  // Offers the bytes that a cut of `file` left as a download under its name.
  function offerDownload(file, bytes) {
    downloadUrl = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    download.href = downloadUrl;
    download.download = file.name;
    download.textContent = `Download the cut ${file.name} (${bytes.length} bytes)`;
    download.hidden = false;
  }

  // Examines `file` (a File); `handle`, where given, is its FileSystemFileHandle,
  // through which a Y cuts the file itself. Refused, the page left as it
  // was, while a run is under way and for anything but a File: a run needs
  // the file's name, and a Blob has none.
  async function examine(file, handle = null) {
    if (!ChosenFile.isFile(file)) throw new TypeError('examine needs a File');
    if (runUnderWay()) throw new Error('a run is under way');
    const source = new ChosenFile(file, handle);
    setState('running');
    keys = [];
    consoleView.textContent = '';
    status.textContent = '';
    download.hidden = true;
    download.removeAttribute('href');
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    decoder = new TextDecoder();
    try {
      await runModule(file.name, source, consoleRun);
      if (source.unreadable) status.textContent = 'The browser would not read the file.';
      if (source.cutBytes) {
        offerDownload(file, source.cutBytes);
        if (!ChosenFile.cutsInPlace) status.textContent = ChosenFile.copyOnly;
      }
      if (source.cutInPlace) status.textContent = `${file.name} was cut in place.`;
    } finally {
      source.close();
      fileInput.value = '';
      setState('done');
    }
  }

  // Examines a file the user chose or dropped; one chosen while a run is
  // under way is refused, and the run goes on.
  function examineChosen(file, handle = null) {
    if (runUnderWay()) {
      status.textContent = 'A run is under way: answer its question first.';
      return;
    }
    examine(file, handle).catch((error) => {
      status.textContent = `The page could not examine the file: ${error.message}`;
    });
  }

  function examineOne(files) {
    if (files.length !== 1) {
      status.textContent = 'Choose one file.';
      return;
    }
    examineChosen(files[0]);
  }

  // ---- Events ---------------------------------------------------------------
  fileInput.addEventListener('change', () => examineOne(fileInput.files));
  yesButton.addEventListener('click', () => pressKey(yesKey));
  noButton.addEventListener('click', () => pressKey(noKey));

  // While a run is under way, every key that makes a BIOS key goes to it
  // and nowhere else: not to a focused button, not to the page's scrolling.
  // The collection view's runs take no keys: the page stays usable meanwhile.
  document.addEventListener('keydown', (event) => {
    if (!runUnderWay() || collectionClaimed) return;
    const word = biosKeyOf(event);
    if (word === null) return;
    event.preventDefault();
    pressKey(word);
  });

  if (ChosenFile.cutsInPlace) {
    openButton.hidden = false;
    openButton.addEventListener('click', async () => {
      let handle;
      let file;
      try {
        [handle] = await window.showOpenFilePicker();
        file = await handle.getFile();
      } catch (error) {
        return;  // the user closed the picker, or the file cannot be had
      }
      examineChosen(file, handle);
    });
  }

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  // A dropped file is examined as a chosen one: a Y offers the cut as a download.
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    // One dropped while a run asks is refused as one chosen then is.
    if (runUnderWay() || !fileInput.disabled) examineOne(event.dataTransfer.files);
  });

  collectionView = CollectionView.attach(collectionRunner);
  const { examineAll, examineFolder } = collectionView;
  // The bytes the module's WebAssembly memory holds (it never shrinks).
  const moduleMemory = async () => (await modulePromise).HEAPU8.buffer.byteLength;
  window.mzprobe = { examine, examineAll, examineFolder, moduleMemory };
  modulePromise.then(() => {
    fileInput.disabled = false;
    openButton.disabled = false;
    setState('idle');
  }, () => {
    status.textContent = 'This browser cannot run the page\'s WebAssembly module.';
  });
})();
