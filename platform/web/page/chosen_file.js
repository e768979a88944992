// The file chosen in the page, as a run reads and cuts it. Its bytes are
// read as the run asks for them, through a stream that runs ahead of the
// run's reads, and are never taken whole: the page holds what the run read
// (at most the length a header can declare and a few slices), whatever the
// file's size. Before a cut the file is checked to be the one examined.
'use strict';

const ChosenFile = (() => {
  // How far the reading runs ahead of the run.
  const readAhead = 8 << 20;
  // The pieces a file is checked in again before a cut in place.
  const windowSize = 4 << 20;

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  async function digestOf(bytes) {
    return new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  }

  return class ChosenFile {
    // Whether `value` is one of the browser's own Files: File's own getter of
    // the name refuses anything else, an object made to look like one too.
    static isFile(value) {
      try {
        Reflect.get(File.prototype, 'name', value);
        return true;
      } catch (error) {
        return false;
      }
    }

    // Whether this browser lets a page change a file itself (the File
    // System Access API); where it does not, a cut is a copy to download,
    // and the page says so beside it in this sentence.
    static cutsInPlace = 'showOpenFilePicker' in window;

    static copyOnly = 'The file itself is unchanged: this browser can only offer the cut copy as a download.';

    // `file` is a File; `handle`, where given, its
    // FileSystemFileHandle, through which a cut changes the file itself.
    constructor(file, handle = null) {
      this.file = file;
      this.handle = handle;
      this.size = file.size;
      this.lastModified = file.lastModified;
      this.stream = null;      // the stream under way: its reader, position, and what it read ahead
      this.examined = [];      // every { offset, bytes } the run was given
      this.unreadable = false; // a read of the browser's failed
      this.cutBytes = null;    // the file's first bytes as a cut left them, for a download
      this.cutInPlace = false; // the file itself was cut
      this.closed = false;
      // The file itself is checked whole before it is cut: each window's
      // digest, taken while the run examines it.
      this.digests = handle ? this.windowDigests(file) : null;
      this.digests?.catch(() => {});  // looked at only by a cut
    }

    // The `length` bytes from `offset` as the parts they came in (fewer bytes
    // only at the end of the file), or null when the browser would not read
    // them. Asked for none, it tells whether the file can be read at all: a
    // file removed since it was chosen has a size of 0, but no bytes to read.
    async read(offset, length) {
      if (!this.stream || this.stream.position !== offset) this.startStream(offset);
      const { stream } = this;
      const parts = [];
      let got = 0;
      for (;;) {
        const waiting = stream.queue.length === 0;
        if (got === length && (length > 0 || !waiting)) break;
        if (waiting && stream.failed) return this.failed();
        if (waiting && stream.ended) break;
        if (waiting) {
          await new Promise((resolve) => { stream.arrived = resolve; });
          continue;
        }
        const chunk = stream.queue[0];
        const part = chunk.length > length - got ? chunk.subarray(0, length - got) : chunk;
        if (part === chunk) stream.queue.shift(); else stream.queue[0] = chunk.subarray(part.length);
        stream.queued -= part.length;
        parts.push(part);
        this.examined.push({ offset: offset + got, bytes: part });
        got += part.length;
      }
      // A stream that ends before the file's size is a file the browser no
      // longer reads as it was chosen.
      if (got < length && offset + got < this.size) return this.failed();
      stream.position = offset + got;
      this.pump(stream);
      return parts;
    }

    failed() {
      this.stopStream();
      this.unreadable = true;
      return null;
    }

    // Reads from `offset` on, ahead of the run by up to readAhead bytes, so
    // that the browser goes on reading while the module works.
    startStream(offset) {
      this.stopStream();
      // The file itself from its start: a slice of a removed file, whose size
      // reads as 0, would be an empty blob that reads without touching the file.
      const from = offset === 0 ? this.file : this.file.slice(offset);
      this.stream = {
        reader: from.stream().getReader(), position: offset,
        queue: [], queued: 0, pulling: false, ended: false, failed: false, arrived: null,
      };
      this.pump(this.stream);
    }

    async pump(stream) {
      if (stream.pulling) return;
      stream.pulling = true;
      try {
        while (!stream.ended && stream.queued < readAhead) {
          const { done, value } = await stream.reader.read();
          if (done) {
            stream.ended = true;
          } else {
            stream.queue.push(value);
            stream.queued += value.length;
          }
          stream.arrived?.();
          stream.arrived = null;
        }
      } catch (error) {
        stream.failed = true;
        stream.ended = true;
        stream.arrived?.();
        stream.arrived = null;
      }
      stream.pulling = false;
    }

    stopStream() {
      if (this.stream) {
        this.stream.ended = true;
        this.stream.reader.cancel().catch(() => {});
      }
      this.stream = null;
    }

    // Whether `bytes`, read from `at`, are those the run was given there.
    agreesWithExamined(bytes, at) {
      const end = at + bytes.length;
      return this.examined.every(({ offset, bytes: seen }) => {
        const from = Math.max(offset, at);
        const to = Math.min(offset + seen.length, end);
        return from >= to ||
          sameBytes(seen.subarray(from - offset, to - offset), bytes.subarray(from - at, to - at));
      });
    }

    async windowDigests(file) {
      const digests = [];
      for (let at = 0; at < file.size; at += windowSize) {
        if (this.closed) throw new Error('the run has ended');
        digests.push(await digestOf(await file.slice(at, at + windowSize).arrayBuffer()));
      }
      return digests;
    }

    // Makes the file end after `length` bytes: the file itself where a
    // handle was given, else a copy of its first bytes to download. Gives
    // false, and changes nothing, when the file is no longer the one examined.
    async cut(length) {
      try {
        return await (this.handle ? this.cutItself(length) : this.cutCopy(length));
      } catch (error) {
        return false;
      }
    }

    async cutCopy(length) {
      const bytes = new Uint8Array(await this.file.slice(0, length).arrayBuffer());
      if (bytes.length !== length || !this.agreesWithExamined(bytes, 0)) return false;
      this.cutBytes = bytes;
      return true;
    }

    // Whether the file on disk is still the one examined, and longer than
    // `length`: its length, time of change and bytes, all of them read
    // again, as they were (a program can set the time back, as cp -p and
    // touch -d do), and its length and time again once the bytes are read.
    // Given `writable`, it writes there the bytes below `length` as it
    // finds them to be those examined.
    async isStillExamined(length, writable = null) {
      const now = await this.handle.getFile();
      if (!this.hasExaminedLengthAndTime(now) || length >= now.size) return false;
      const digests = await this.digests;
      for (let at = 0, i = 0; at < now.size; at += windowSize, ++i) {
        const bytes = new Uint8Array(await now.slice(at, at + windowSize).arrayBuffer());
        if (!this.agreesWithExamined(bytes, at) || !sameBytes(await digestOf(bytes), digests[i])) {
          return false;
        }
        if (writable && at < length) await writable.write(bytes.subarray(0, length - at));
      }
      return this.hasExaminedLengthAndTime(await this.handle.getFile());
    }

    hasExaminedLengthAndTime(file) {
      return file.size === this.size && file.lastModified === this.lastModified;
    }

    // Cuts the file itself, only if it is still the one examined. The
    // browser writes to a file of its own and puts it in the file's place on
    // close(): so that file is given the examined bytes below `length`, each
    // written as the check finds it unchanged (not a copy the browser took
    // of the file, which could hold another program's bytes), and the file
    // is checked again just before close(), since a program that wrote it
    // meanwhile would lose its bytes. Anything changed, the browser's file
    // is thrown away and the file stays as it is.
    async cutItself(length) {
      const mode = { mode: 'readwrite' };
      if ((await this.handle.queryPermission(mode)) !== 'granted' &&
          (await this.handle.requestPermission(mode)) !== 'granted') {
        return false;
      }
      const writable = await this.handle.createWritable({ keepExistingData: false });
      try {
        if (!(await this.isStillExamined(length, writable)) ||
            !(await this.isStillExamined(length))) {
          throw new Error('the file is no longer the one examined');
        }
        await writable.close();
      } catch (error) {
        await writable.abort().catch(() => {});
        return false;
      }
      this.cutInPlace = true;
      return true;
    }

    // The run has ended: the stream and the check in progress stop.
    close() {
      this.closed = true;
      this.stopStream();
    }
  };
})();
