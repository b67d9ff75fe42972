#pragma once
// Names and paths of the files the conversion and the data export write.

#include <cstddef>
#include <string>
#include <utility>

// The longest file name the file systems here take, in UTF-8 bytes.
inline constexpr size_t kMaxFileNameBytes = 255;

// Text from a recording made safe as part of a file name: "/", "\", control characters and a
// leading dot become "_"; the result is cut at a character boundary to at most maxBytes UTF-8 bytes.
std::wstring SafeNamePart(const std::wstring& text, size_t maxBytes);

// The file name of a path (after its last "/" or "\"), without its extension when it has a dot
// after its first character.
std::wstring SourceNameStem(const std::wstring& path);

// The path with the first "HHMMSS" of the old start replaced by the new start, looked for in the
// file-name part only (a folder holding the same digits stays as it is).
std::wstring ReplaceStartTime(const std::wstring& path, int oldHour, int oldMinute, int oldSecond, int newHour,
                              int newMinute, int newSecond);

// Naming rule 1: "<plate>_YYYYMMDD_HHMMSS_CC" (without "<plate>_" when the plate is empty).
std::wstring PlateTimeName(const std::wstring& plate, int year, int month, int day, int hour, int minute, int second,
                           int channel);

// folder + "/" + name + extension, joined with exactly one "/"; while that path exists or another
// job of the program holds it (COutputReservation), "_1", "_2", ... go before the extension. The first
// free path is returned.
std::wstring MakeUniquePath(const std::wstring& folder, const std::wstring& name, const std::wstring& ext);

// A name a job of the program (a conversion, an export) has taken, from when it chose it until the
// job ends. An output that is written under a temporary name and put in place at the end leaves its
// name free on disk all along: the reservation keeps every other job of the program from choosing it
// meanwhile. Released when the job ends or the object goes.
class COutputReservation {
public:
    COutputReservation() = default;
    ~COutputReservation() { Release(); }
    COutputReservation(COutputReservation&& other) noexcept : m_key(std::exchange(other.m_key, {})) {}
    COutputReservation& operator=(COutputReservation&& other) noexcept;
    COutputReservation(const COutputReservation&) = delete;
    COutputReservation& operator=(const COutputReservation&) = delete;

    // MakeUniquePath's path, held by this reservation (an earlier one of it is released first).
    std::wstring Reserve(const std::wstring& folder, const std::wstring& name, const std::wstring& ext);
    void Release();
    bool IsHeld() const { return !m_key.empty(); }

private:
    std::wstring m_key;  // the path with its folder resolved, as the registry holds it
};

// Whether a job of the program holds the path (its folder resolved, so two spellings of one folder
// meet).
bool IsOutputPathReserved(const std::wstring& path);
