// recvrn.so: the AVI recording plug-in. The AVFILE_ exports come from the shared export layer
// (plugcommon) and AVFILE_FECopyFile; the searcher factory is defined with the searcher. The
// library needs no start-up work, so it has no constructor of its own.
#include <RecExport.h>

#include "search/FileSearchVRN.h"
