/*
 * Implements the windowed pread reader. The window is described by m_llStart, the file position of
 * m_buffer[0]; m_nFill, the bytes held; and m_nPos, the cursor index. These always satisfy m_nPos
 * <= m_nFill <= buffer size. Peek and Skip handle the fast cases inline. When more bytes are
 * needed, PeekSlow calls Reserve, then Compact, then ReadMore in a loop. All reads stop at
 * m_llEnd.
 */
#include "BufferedReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>

CBufferedReader::CBufferedReader(size_t nCapacity, size_t nMaxCapacity)
    : m_nCapacity(std::max<size_t>(nCapacity, 1)), m_nMax(std::max(nMaxCapacity, m_nCapacity))
{
}

void CBufferedReader::Attach(int fd, int64_t llEnd)
{
    m_fd = fd;
    // A negative end is taken as 0. The buffer itself survives Attach, so a later file reuses it.
    m_llEnd = std::max<int64_t>(llEnd, 0);
    m_llStart = 0;
    m_nFill = m_nPos = 0;
    m_bFailed = false;
}

// Attaching descriptor -1 with end 0 also empties the window.
void CBufferedReader::Detach() { Attach(-1, 0); }

void CBufferedReader::SetEnd(int64_t llEnd)
{
    m_llEnd = std::max<int64_t>(llEnd, 0);
    if (m_llStart >= m_llEnd) {
        // Nothing held lies before the end.
        m_llStart = std::min(Position(), m_llEnd);
        m_nFill = m_nPos = 0;
        return;
    }
    // Trims the window to the new end. With start 100, fill 50 and a new end of 120, fill becomes
    // 20 and the cursor is at most 20.
    m_nFill = std::min(m_nFill, size_t(m_llEnd - m_llStart));
    m_nPos = std::min(m_nPos, m_nFill);
}

bool CBufferedReader::Seek(int64_t llPos)
{
    if (llPos < 0 || llPos > m_llEnd) return false;
    // A position exactly at start + fill counts as held, so the next read appends to the window
    // instead of starting a new one.
    if (llPos >= m_llStart && llPos - m_llStart <= int64_t(m_nFill)) {
        m_nPos = size_t(llPos - m_llStart);
        return true;
    }
    // Outside the window, nothing is read; the empty window simply restarts at llPos.
    m_llStart = llPos;
    m_nFill = m_nPos = 0;
    return true;
}

bool CBufferedReader::SkipSlow(uint64_t n)
{
    const int64_t llLeft = m_llEnd - Position();
    // Checked here because Seek would accept any position up to the end, and n may exceed int64_t.
    if (llLeft < 0 || n > uint64_t(llLeft)) return false;
    return Seek(Position() + int64_t(n));
}

bool CBufferedReader::Reserve(size_t n)
{
    if (n > m_nMax) return false;
    // Never more than the data can fill: a short file (a search opens thousands, each for its
    // header and last key frame) costs its own size, not the normal capacity made and zeroed.
    const size_t nData = size_t(std::min<int64_t>(m_llEnd, int64_t(m_nCapacity)));
    const size_t nWant = std::max({n, nData, size_t(1)});
    if (m_buffer.size() >= nWant) return true;
    try {
        m_buffer.resize(nWant);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CBufferedReader::Compact()
{
    if (m_nPos == 0) return;
    const size_t nHeld = Held();
    // memmove is needed because the source and destination ranges can overlap.
    if (nHeld > 0) std::memmove(m_buffer.data(), m_buffer.data() + m_nPos, nHeld);
    m_llStart += int64_t(m_nPos);
    m_nFill = nHeld;
    m_nPos = 0;
}

size_t CBufferedReader::ReadMore()
{
    const int64_t llFrom = m_llStart + int64_t(m_nFill);
    if (m_fd < 0 || llFrom >= m_llEnd || m_nFill >= m_buffer.size()) return 0;
    const size_t nWant = size_t(std::min<int64_t>(int64_t(m_buffer.size() - m_nFill), m_llEnd - llFrom));
    ssize_t r;
    do
        r = ::pread(m_fd, m_buffer.data() + m_nFill, nWant, off_t(llFrom));
    while (r < 0 && errno == EINTR);
    if (r < 0) {
        m_bFailed = true;
        return 0;
    }
    m_nFill += size_t(r);
    return size_t(r);
}

const uint8_t* CBufferedReader::PeekSlow(size_t n)
{
    // Refused before any read when the data cannot hold it.
    if (m_fd < 0 || n > m_nMax || Position() > m_llEnd || int64_t(n) > m_llEnd - Position()) return nullptr;
    if (!Reserve(n)) return nullptr;
    Compact();
    while (m_nFill < n) {
        if (ReadMore() == 0) return nullptr;  // the file is shorter than its data end says, or a read failed
    }
    // Compact has put the cursor at index 0, so the n bytes start at the buffer's beginning.
    return m_buffer.data();
}

bool CBufferedReader::Refill()
{
    // Reserve(0) makes the buffer at its normal size on first use.
    if (m_fd < 0 || !Reserve(0)) return false;
    Compact();
    return ReadMore() > 0;
}

size_t CBufferedReader::ReadAt(int64_t llPos, void* pDst, size_t n) const
{
    if (m_fd < 0 || llPos < 0 || llPos >= m_llEnd) return 0;
    // n is first capped at INT64_MAX so the cast stays positive, then cut to the bytes before the
    // data end.
    n = size_t(std::min<int64_t>(int64_t(std::min<size_t>(n, size_t(INT64_MAX))), m_llEnd - llPos));
    auto* p = static_cast<uint8_t*>(pDst);
    size_t nGot = 0;
    while (nGot < n) {
        const ssize_t r = ::pread(m_fd, p + nGot, n - nGot, off_t(llPos + int64_t(nGot)));
        if (r < 0 && errno == EINTR) continue;
        // A failure here leaves m_bFailed unset, because the method is const. Callers can see it
        // only from a short count.
        if (r <= 0) break;
        nGot += size_t(r);
    }
    return nGot;
}
