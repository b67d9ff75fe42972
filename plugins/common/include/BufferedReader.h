// CBufferedReader: the one read buffer of the plug-ins' recording readers.
//
// It reads a file descriptor (not owned) with pread, from the buffer's start up to a data end the
// reader gives (at most the file's size), and holds a window of it. A cursor walks the window:
// Peek(n) gives n bytes at the cursor and reads more when fewer are held, Skip and Seek move the
// cursor (a seek among the held bytes keeps them). Every length is checked against the data end,
// the buffer's bounds and what the file really gave: a request the file cannot meet (a short file,
// a length field pointing past the end, more than the buffer may hold) gives nullptr or false and
// never a read outside the buffer. The buffer is made on the first read, so a reader opened only
// for its header costs no buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CBufferedReader {
public:
    // nCapacity bytes are held at once (fewer when the data end is nearer: the buffer is never made
    // bigger than the data can fill); a Peek of more grows the buffer up to nMaxCapacity (0: no
    // growth), and the buffer keeps that size.
    explicit CBufferedReader(size_t nCapacity, size_t nMaxCapacity = 0);
    CBufferedReader(const CBufferedReader&) = delete;
    CBufferedReader& operator=(const CBufferedReader&) = delete;

    // Reads fd from position 0 up to llEnd; the cursor goes to 0 and nothing is held.
    void Attach(int fd, int64_t llEnd);
    // Forgets the descriptor (the caller closes it) and the held bytes; the buffer stays made.
    void Detach();
    bool IsAttached() const { return m_fd >= 0; }
    // A new data end; held bytes past it are dropped, and a cursor past it moves to it.
    void SetEnd(int64_t llEnd);

    // File position of the cursor.
    int64_t Position() const { return m_llStart + int64_t(m_nPos); }
    // Bytes held from the cursor on: what a Peek gives without reading.
    size_t Held() const { return m_nFill - m_nPos; }
    // Size of the buffer as made so far (0 before the first read).
    size_t Capacity() const { return m_buffer.size(); }
    // True once a read failed with an error rather than at the end of the file.
    bool Failed() const { return m_bFailed; }

    // n bytes at the cursor, read in as needed; the cursor does not move. nullptr when the data
    // ends before n bytes, n exceeds the largest capacity, the file gives fewer bytes than it
    // should, or no memory is left. The bytes stay where they are until the next Peek that reads,
    // Refill, Seek away from the held bytes, or Attach. They are the file's own bytes and are read
    // again after a seek back, so they are not for writing.
    const uint8_t* Peek(size_t n)
    {
        if (n <= Held()) return m_buffer.data() + m_nPos;
        return PeekSlow(n);
    }
    // Moves the cursor n bytes on, past the held bytes too; false (cursor unmoved) when that would
    // pass the data end.
    bool Skip(uint64_t n)
    {
        if (n <= Held()) {
            m_nPos += size_t(n);
            return true;
        }
        return SkipSlow(n);
    }
    // Moves the cursor to llPos (0 to the data end; false, cursor unmoved, otherwise). The held
    // bytes are kept when llPos lies among them, before the cursor too.
    bool Seek(int64_t llPos);
    // Moves the held bytes to the start of the buffer and reads more after them, as much as fits
    // before the data end. False when nothing more came (the end, a full buffer, a failed read).
    bool Refill();
    // Reads up to n bytes at llPos straight into pDst, leaving the buffer and cursor alone; stops at
    // the data end. Returns the bytes read (short at the end or on a failed read).
    size_t ReadAt(int64_t llPos, void* pDst, size_t n) const;

private:
    const uint8_t* PeekSlow(size_t n);
    bool SkipSlow(uint64_t n);
    // Makes the buffer at least n bytes (and at least the normal capacity); false when not allowed
    // or out of memory.
    bool Reserve(size_t n);
    // Moves the unread bytes to the buffer's start.
    void Compact();
    // One read after the held bytes, bounded by the buffer and the data end; the bytes it gave.
    size_t ReadMore();

    int m_fd = -1;
    int64_t m_llEnd = 0;
    size_t m_nCapacity;
    size_t m_nMax;
    std::vector<uint8_t> m_buffer;
    int64_t m_llStart = 0;  // file position of m_buffer[0]
    size_t m_nFill = 0;     // bytes held from m_buffer[0]
    size_t m_nPos = 0;      // the cursor, as an index into m_buffer
    bool m_bFailed = false;
};
