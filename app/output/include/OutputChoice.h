// What the conversion and export dialogs take from their channel list and time pickers: the
// checked rows, the recording of just those channels, and whether a span may be written.
#pragma once

#include <cstdint>

#include "RecRecords.h"

class CListCtrl;

// Fills rows with the checked rows of the list (at most 16, in list order) and -1 after them;
// returns how many are checked.
int TakeCheckedRows(CListCtrl& list, int (&rows)[16]);

// The recording with only the files of the given rows (in that order); rows outside the
// recording's files are passed over.
_tagRecGroup GroupOfRows(const _tagRecGroup& group, const int* rows, int count);

// A span may be written when it is at least one whole second long and lies within the recording
// (all in seconds).
bool IsSpanWritable(int64_t start, int64_t end, int64_t groupStart, int64_t groupEnd);
