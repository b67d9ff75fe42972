// The messages of outputs that failed: the system's reason, the folder, and what was kept.
#pragma once

#include <vector>

#include "win/cstring.h"

// The system's reason for a failed write (an errno value) as the user reads it: no space, no
// permission, a read-only disk, no such folder, a path too long, else the system's own words.
CString WriteFailureReason(int error);

// The reason to give when the failing call's own is not known: what the folder shows now (missing,
// read-only, not writable, full); 0 when it shows nothing wrong. Asked before anything written
// there is removed, so that a disk the output filled is still full.
int FolderFailureReason(const CString& folder);

// The reason of a failed call into folder: what the folder shows when it shows something wrong
// (the call's own errno may belong to a step inside it), else the call's errno (0: not known).
int FailureReason(int callError, const CString& folder);

// The message of an output task that failed: the task stopped for `error` writing into `folder`,
// and the files kept (whole outputs written before the failure), or that none was kept.
CString OutputFailureText(int error, const CString& folder, const std::vector<CString>& kept);

// The message of a picture that could not be saved as `path`, for `error`.
CString PictureFailureText(int error, const CString& path);
