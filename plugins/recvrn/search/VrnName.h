#pragma once
// Names of the AVI recordings: 28 characters, HHMMSS-xxxxxx-Axx-CC-xxxxxxx with the extension in
// the last field; A is the alarm flag, CC the channel. Day folders are named year-month-day.

#include <RecRecords.h>
#include <win/types.h>

namespace recvrn {

inline constexpr int kNameLength = 28;

// The file-name part of a path: after the last "/" (a backslash is part of a name); null when the
// path holds none.
const char* NamePart(const char* pszPath);
// The name part when it is a recording name (28 characters, "-" at 6, 13, 17 and 20), else null.
const char* CheckRecordingName(const char* pszPath);
// Channel of a recording name: the two digits at 18-19 when both are digits, else the digit at 19.
int ChannelOfName(const char* pszName);
// TRUE when the alarm flag (position 14) is above "0".
BOOL AlarmOfName(const char* pszName);
// Hour, minute and second from positions 0-5 when they are six digits of a valid time.
BOOL TimeOfDayOfName(const char* pszName, SYSTEMTIME* pTime);
// The date of the folder that holds pszPath, when its name is a day ("yyyy-mm-dd").
BOOL DayOfHoldingFolder(const char* pszPath, _tagRecDay* pDay);

}  // namespace recvrn
