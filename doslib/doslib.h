// The routine library through which the driver reaches files, the console,
// the keyboard and its word and long arithmetic. Every argument is passed by
// reference and no routine returns a value: results come back through
// out-arguments, which are written only where a routine's comment says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A 16-bit DOS file handle; 0 after a failed open or create.
using FileHandle = std::uint16_t;

// 0 for success, the DOS error number (positive) when DOS refused, -1 when a
// read or write moved fewer bytes than asked.
using ErrorCode = std::int16_t;

// A signed 32-bit byte count. Where it names a position it is 1-based.
using FilePosition = std::int32_t;

// A counted byte string passed as its (length, address) record: routines read
// or write `length` bytes at `bytes` and never change the length.
struct CountedString {
  std::uint16_t length = 0;
  std::uint8_t* bytes = nullptr;
};

// The counted string through which files are read and written.
using TransferBuffer = CountedString;

constexpr ErrorCode short_transfer = -1;

// ---- Opening, creating and closing -------------------------------------

// Opens the file whose name is the bytes at `name.bytes` up to the first zero
// byte (`name.length` is not consulted). Sends DOS the low 2 bits of `access`
// and, from DOS 3.0 on, the low 3 bits of `sharing`. On success writes the
// DOS handle to `handle` and 0 to `error`; on failure 0 and the DOS error number.
void file_open(const CountedString& name, const std::uint16_t& access, const std::uint16_t& sharing,
               FileHandle& handle, ErrorCode& error);

// Creates or empties the file named as for file_open, with `attribute`, open
// for reading and writing. Writes `handle` and `error` as file_open does.
void file_create(const CountedString& name, const std::uint16_t& attribute, FileHandle& handle,
                 ErrorCode& error);

// Closes `handle`; the result is not reported and `handle` is left as it is.
void file_close(const FileHandle& handle);

// ---- Transfers -----------------------------------------------------------
// Each moves as many bytes as asked (the buffer's length, or `count`) at the
// file pointer, in one DOS call. Asked for 0 bytes, it returns at once and
// writes nothing. Otherwise it writes the bytes moved and `error`: 0 when all
// moved, -1 for a short transfer, or 0 bytes and the DOS error number.

void file_read(const FileHandle& handle, const TransferBuffer& buffer, std::uint16_t& bytes_read,
               ErrorCode& error);
void file_write(const FileHandle& handle, const TransferBuffer& buffer,
                std::uint16_t& bytes_written, ErrorCode& error);

// `address` is a location in the program's data area.
void file_read_bytes(const FileHandle& handle, std::uint8_t* const& address,
                     const std::uint16_t& count, std::uint16_t& bytes_read, ErrorCode& error);
void file_write_bytes(const FileHandle& handle, const std::uint8_t* const& address,
                      const std::uint16_t& count, std::uint16_t& bytes_written, ErrorCode& error);

// The memory area is `segment`:`offset` in far memory.
// REQUIRES: `offset` + `count` does not pass the end of the segment's window.
void file_read_far(const FileHandle& handle, const std::uint16_t& segment,
                   const std::uint16_t& offset, const std::uint16_t& count,
                   std::uint16_t& bytes_read, ErrorCode& error);
void file_write_far(const FileHandle& handle, const std::uint16_t& segment,
                    const std::uint16_t& offset, const std::uint16_t& count,
                    std::uint16_t& bytes_written, ErrorCode& error);

// ---- Positioning ---------------------------------------------------------
// None reports a failure. Positions and record numbers are 1-based.

// The next transfer begins at `position`.
void file_seek(const FileHandle& handle, const FilePosition& position);

// The next transfer begins at record `record` of `record_length` bytes each.
void file_seek_record(const FileHandle& handle, const std::uint16_t& record_length,
                      const std::uint16_t& record);

// Moves the pointer by `delta` bytes. REQUIRES: the result is not before the
// start of the file.
void file_seek_relative(const FileHandle& handle, const FilePosition& delta);

// Moves the pointer to the end of the file.
void file_seek_end(const FileHandle& handle);

// Writes the 1-based position at which the next transfer begins.
void file_position(const FileHandle& handle, FilePosition& position);

// Writes the file's length in bytes; the pointer stays where it was.
void file_size(const FileHandle& handle, FilePosition& length);

// Makes the file end after `length` bytes, with the pointer at its end.
// Writes 0 to `error`, or the DOS error number of the move or of the write.
void file_set_length(const FileHandle& handle, const FilePosition& length, ErrorCode& error);

// ---- Record copies in far memory -----------------------------------------
// Record `record` of `buffer.length` bytes begins at `offset` +
// (`record` - 1) x length, modulo 65536, inside the window of `segment`.

// Copies the record into the buffer's bytes.
void far_get_record(const std::uint16_t& segment, const std::uint16_t& offset,
                    const std::uint16_t& record, const TransferBuffer& buffer);

// Copies the buffer's bytes into the record.
void far_put_record(const std::uint16_t& segment, const std::uint16_t& offset,
                    const std::uint16_t& record, const TransferBuffer& buffer);

// ---- Word sum and shifts ---------------------------------------------------
// None calls the system or reports anything; overflow is silent.

// Adds the buffer's whole 16-bit words, little-endian, to `sum`, modulo 65536.
// A last odd byte is not added; an empty buffer leaves `sum` untouched.
void word_sum(const CountedString& buffer, std::uint16_t& sum);

// Shift `value` by `count` bits; the word shifts give 0 from 16 bits on.
// shift_right_word is a logical shift: zeros enter at the top.
void shift_left_word(std::int16_t& value, const std::int16_t& count);
void shift_right_word(std::int16_t& value, const std::int16_t& count);

// Shift `value` by `count` bits, the count taken as unsigned (a negative one
// stands for 65536 plus it): 0 leaves the value untouched, 32 and up give 0.
// shift_right_long is a logical shift: zeros enter at the top.
void shift_left_long(std::int32_t& value, const std::int16_t& count);
void shift_right_long(std::int32_t& value, const std::int16_t& count);

// ---- Keyboard and mouse ----------------------------------------------------
// Keys come from the keyboard itself, never from standard input. When no key
// can ever come (no keyboard, or it hung up), the routines stop waiting and
// write nothing.

// Waits for a key whose character code, with a to z upper-cased, is in
// `allowed` (any key when `allowed` is empty), and stores that code as
// `answer`'s first character. Extended keys and keys not allowed are passed
// over without a sign. Keys already waiting are taken first.
void key_choice(const CountedString& allowed, const CountedString& answer);

// Takes a waiting key, if any, without waiting: its codes, or 0 and 0. With
// `use_mouse` not 0 also the press counts of the left and the right button
// since they were last reported; else 0 and 0, and the mouse is not asked.
void key_or_mouse_poll(const std::uint16_t& use_mouse, std::uint16_t& char_code,
                       std::uint16_t& scan_code, std::uint16_t& left_presses,
                       std::uint16_t& right_presses);

// Waits for a key, or (with `use_mouse` not 0) a mouse press. A key gives its
// codes and press counts of 0; a press gives codes of 0 and both counts. The
// keyboard is asked first, so a waiting key wins.
void key_or_mouse_wait(const std::uint16_t& use_mouse, std::uint16_t& char_code,
                       std::uint16_t& scan_code, std::uint16_t& left_presses,
                       std::uint16_t& right_presses);

// ---- Console, command tail and end of program -----------------------------

// Writes `text`, then CR LF.
void write_line(const std::string_view& text);

// Writes `text` and leaves the cursor behind it.
void write_text(const std::string_view& text);

// Writes the command tail as DOS stores it, ended by a carriage return, to `tail`.
void read_command_tail(std::string& tail);

// Ends the program with exit status 0.
[[noreturn]] void end_program();
