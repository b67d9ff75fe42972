// The shared AVFILE_ export layer of the recording plug-ins, and how a plug-in plugs into it.
//
// A plug-in (a shared library made with korvane_plugin()) does two things:
//   1. links the `plugcommon` target. Its export source is compiled into the plug-in itself, so the
//      AVFILE_ functions of AvFileApi.h are defined in the plug-in and exported (default visibility);
//      everything else stays hidden. recvrn also links `plugcommon_copyfile` for AVFILE_FECopyFile.
//      When the plug-in's classes sit in a static library of their own, that library must link
//      plugcommon PUBLIC so the export source still reaches the shared library (linked PRIVATE, the
//      exports would only be archive members that nothing pulls in, and --exclude-libs hides them).
//   2. defines, in exactly one of its sources, the factory of its searcher:
//          CRecSearch* CreateRecSearch() { return new CFileSearchQels; }
//      The export layer calls it once, on first use, thread-safely, and keeps the searcher until the
//      plug-in is unloaded. Returning null makes the search and open exports fail (1, or 0 for searches that
//      report nothing).
//
// Every AVFILE_FE* export takes a handle issued by AVFILE_FEOpenFile; the handle is a token looked up in
// a table of open files, never a raw object address, so a null, closed or unknown handle is refused
// (result 1) instead of crashing. A file closed while another thread is inside a call on it is freed
// when that call returns.
#pragma once

#include <memory>

#include "AvFileApi.h"
#include "RecFile.h"
#include "RecSearch.h"

// Defined by each plug-in (see above).
CRecSearch* CreateRecSearch();

// The plug-in's searcher, created by CreateRecSearch on the first call; null when it could not be made.
CRecSearch* GetRecSearch();

// Table of open files behind the AVFILE_FE* handles.
namespace RecHandles {
// Takes ownership of an opened reader and returns its new handle (never null).
AVFILE_HANDLE Add(std::unique_ptr<CRecFile> pFile);
// The reader of an open handle (shared, so a concurrent close cannot free it), or null.
std::shared_ptr<CRecFile> Find(AVFILE_HANDLE hFile);
// Removes the handle; the reader is deleted when its last user lets go. FALSE for an unknown handle.
BOOL Remove(AVFILE_HANDLE hFile);
// Number of open handles.
size_t Count();
}  // namespace RecHandles
